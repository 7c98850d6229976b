// The demo studio page. Signed out, it shows a "Sign in" link to the sign-in site; signed in,
// it draws a catalogue-style picture for every prompt (the same prompt always gives the same
// picture), lists the results and saves them the way web apps do: a blob URL on an anchor with
// a download attribute. Its state is published on <html data-studio-state> and as a
// "studio-state" event, and window.studioDemo.generate(prompt) drives it from scripts.
(() => {
  'use strict';

  const SIZE = 1024;
  const state = JSON.parse(document.getElementById('studio-state').textContent);
  const $ = (id) => document.getElementById(id);
  let count = 0;

  function publish(name) {
    document.documentElement.dataset.studioState = name;
    window.dispatchEvent(new CustomEvent('studio-state', { detail: { state: name, email: state.email } }));
  }

  // ---- deterministic drawing ----

  function hash(text) {
    let h = 0x811c9dc5;
    for (let i = 0; i < text.length; i += 1) {
      h ^= text.charCodeAt(i);
      h = Math.imul(h, 0x01000193);
    }
    return h >>> 0;
  }

  function random(seed) {
    let a = seed || 1;
    return () => {
      a = (a + 0x6d2b79f5) | 0;
      let t = Math.imul(a ^ (a >>> 15), 1 | a);
      t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
      return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
  }

  const BACKDROPS = [['#f3ede4', '#d9cbb8'], ['#e8eef3', '#b9c8d6'], ['#f4e6e6', '#d8b9b9'],
    ['#ecefe6', '#c3cbb0'], ['#efe9f4', '#c8bcd8'], ['#f5efe0', '#e0cc9a']];
  const FABRICS = ['#1f2a44', '#8c2f39', '#d9a441', '#2f5d50', '#f2f2ec', '#6b4f9a', '#c76b4a',
    '#111111', '#7a8c99', '#e6b8b0'];
  const SKINS = ['#f1c9a5', '#d7a77f', '#a8754f', '#7a4b2e', '#e8b894', '#5c3a21'];
  const HAIR = ['#1b1410', '#4a2f1d', '#a0703f', '#d8b36a', '#2b2b2b'];

  function pick(list, rnd) { return list[Math.floor(rnd() * list.length)]; }

  // Words of the prompt that name a colour or a cut win over chance.
  const COLOUR_WORDS = { red: '#a3242f', crimson: '#8c1c2b', blue: '#2a4f8f', navy: '#1f2a44', black: '#141414',
    white: '#f2f2ec', ivory: '#efe8d8', green: '#2f6b4f', olive: '#6b6b3a', yellow: '#e0b33a', mustard: '#c9982e',
    pink: '#e39aae', purple: '#6b4f9a', beige: '#d8c3a5', camel: '#b98a56', grey: '#8a8f96', gray: '#8a8f96',
    brown: '#6e4a2f', orange: '#d9702e', denim: '#4a6a93', linen: '#e3d9c6', wool: '#7a6a5a' };
  const DRESS_WORDS = ['dress', 'gown', 'skirt', 'sundress', 'frock'];
  const TROUSER_WORDS = ['coat', 'jacket', 'trousers', 'pants', 'jeans', 'suit', 'blazer', 'parka'];

  function wordsOf(prompt) { return prompt.toLowerCase().split(/[^a-z]+/).filter(Boolean); }

  function shade(hex, amount) {
    const n = parseInt(hex.slice(1), 16);
    const c = [n >> 16, (n >> 8) & 255, n & 255].map((v) => Math.max(0, Math.min(255, Math.round(v + amount * 255))));
    return `rgb(${c[0]},${c[1]},${c[2]})`;
  }

  function draw(canvas, prompt) {
    const rnd = random(hash(prompt.trim().toLowerCase()));
    const g = canvas.getContext('2d');
    const [light, dark] = pick(BACKDROPS, rnd);
    const fabric = pick(FABRICS, rnd);
    const accent = pick(FABRICS, rnd);
    const skin = pick(SKINS, rnd);
    const hair = pick(HAIR, rnd);
    let pattern = Math.floor(rnd() * 3);  // 0 plain, 1 stripes, 2 dots
    let dress = rnd() < 0.5;
    const words = wordsOf(prompt);
    let fabricColour = fabric;
    for (const w of words) if (COLOUR_WORDS[w]) { fabricColour = COLOUR_WORDS[w]; break; }
    if (words.some((w) => DRESS_WORDS.includes(w))) dress = true;
    if (words.some((w) => TROUSER_WORDS.includes(w))) dress = false;
    if (words.includes('striped') || words.includes('stripes')) pattern = 1;
    if (words.includes('dotted') || words.includes('polka')) pattern = 2;
    if (words.includes('plain') || words.includes('solid')) pattern = 0;
    const sway = (rnd() - 0.5) * 40;
    const cx = SIZE / 2 + (rnd() - 0.5) * 120;

    // Studio sweep: a soft vertical gradient and a floor line with a light pool.
    const wall = g.createLinearGradient(0, 0, 0, SIZE);
    wall.addColorStop(0, light);
    wall.addColorStop(0.72, dark);
    wall.addColorStop(1, shade(dark, -0.08));
    g.fillStyle = wall;
    g.fillRect(0, 0, SIZE, SIZE);
    const pool = g.createRadialGradient(cx - 180, 260, 40, cx - 180, 260, 700);
    pool.addColorStop(0, 'rgba(255,255,255,0.55)');
    pool.addColorStop(1, 'rgba(255,255,255,0)');
    g.fillStyle = pool;
    g.fillRect(0, 0, SIZE, SIZE);

    // Shadow under the model.
    g.fillStyle = 'rgba(0,0,0,0.18)';
    g.beginPath();
    g.ellipse(cx + 30, 930, 170, 26, 0, 0, Math.PI * 2);
    g.fill();

    // Legs and shoes.
    g.fillStyle = dress ? skin : shade(accent, -0.1);
    g.fillRect(cx - 58 + sway * 0.2, 600, 44, 310);
    g.fillRect(cx + 14 + sway * 0.4, 600, 44, 310);
    g.fillStyle = '#1a1a1a';
    g.beginPath();
    g.ellipse(cx - 40 + sway * 0.2, 915, 38, 14, 0, 0, Math.PI * 2);
    g.ellipse(cx + 40 + sway * 0.4, 915, 38, 14, 0, 0, Math.PI * 2);
    g.fill();

    // Garment: a dress or a long coat, with a highlight and an optional pattern.
    g.save();
    g.beginPath();
    g.moveTo(cx - 95, 300);
    g.quadraticCurveTo(cx, 270, cx + 95, 300);
    g.lineTo(cx + (dress ? 175 : 130) + sway, dress ? 700 : 640);
    g.quadraticCurveTo(cx + sway * 0.5, dress ? 735 : 660, cx - (dress ? 175 : 130) + sway, dress ? 700 : 640);
    g.closePath();
    const cloth = g.createLinearGradient(cx - 180, 0, cx + 180, 0);
    cloth.addColorStop(0, shade(fabricColour, -0.12));
    cloth.addColorStop(0.45, shade(fabricColour, 0.08));
    cloth.addColorStop(1, shade(fabricColour, -0.18));
    g.fillStyle = cloth;
    g.fill();
    g.clip();
    g.globalAlpha = 0.35;
    g.fillStyle = accent;
    if (pattern === 1) {
      for (let x = cx - 200; x < cx + 220; x += 28) g.fillRect(x, 260, 10, 500);
    } else if (pattern === 2) {
      for (let y = 300; y < 740; y += 36) for (let x = cx - 200; x < cx + 220; x += 36) {
        g.beginPath();
        g.arc(x + ((y / 36) % 2) * 18, y, 6, 0, Math.PI * 2);
        g.fill();
      }
    }
    g.restore();

    // Arms.
    g.strokeStyle = skin;
    g.lineCap = 'round';
    g.lineWidth = 34;
    g.beginPath();
    g.moveTo(cx - 92, 320);
    g.quadraticCurveTo(cx - 150, 450, cx - 120 + sway * 0.3, 560);
    g.moveTo(cx + 92, 320);
    g.quadraticCurveTo(cx + 150, 440, cx + 110, 540);
    g.stroke();

    // Neck, head and hair.
    g.fillStyle = skin;
    g.fillRect(cx - 18, 215, 36, 70);
    g.beginPath();
    g.ellipse(cx, 185, 52, 64, 0, 0, Math.PI * 2);
    g.fill();
    g.fillStyle = hair;
    g.beginPath();
    g.ellipse(cx, 160, 58, 48, 0, Math.PI, Math.PI * 2);
    g.fill();
    if (rnd() < 0.6) {
      g.beginPath();
      g.ellipse(cx + 40, 215, 22, 70, 0.2, 0, Math.PI * 2);
      g.fill();
    }

    // Catalogue caption.
    g.fillStyle = 'rgba(20,20,20,0.78)';
    g.font = '600 26px system-ui, sans-serif';
    const look = String(1 + (hash(prompt) % 48)).padStart(2, '0');
    g.fillText(`LOOK ${look}`, 56, 980);
    g.font = '20px system-ui, sans-serif';
    const line = prompt.trim().replace(/\s+/g, ' ');
    g.fillText(line.length > 56 ? `${line.slice(0, 53)}…` : line, 200, 980);
    g.textAlign = 'right';
    g.fillText('STUDIO DEMO', SIZE - 56, 980);
    g.textAlign = 'left';
  }

  // ---- results ----

  function slug(text) {
    return text.toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-|-$/g, '').slice(0, 40) || 'picture';
  }

  function saveCanvas(canvas, name) {
    canvas.toBlob((blob) => {
      const url = URL.createObjectURL(blob);
      const a = document.createElement('a');
      a.href = url;
      a.download = name;
      document.body.appendChild(a);
      a.click();
      a.remove();
      setTimeout(() => URL.revokeObjectURL(url), 60000);
    }, 'image/png');
  }

  function generate(prompt) {
    const text = String(prompt || '').trim();
    if (!text) return Promise.reject(new Error('empty prompt'));
    $('busy').hidden = false;
    $('generate').disabled = true;
    return new Promise((resolve) => {
      setTimeout(() => {
        const canvas = document.createElement('canvas');
        canvas.width = SIZE;
        canvas.height = SIZE;
        draw(canvas, text);
        count += 1;
        const name = `studio-${slug(text)}-${count}.png`;
        const li = document.createElement('li');
        li.className = 'result';
        const img = document.createElement('img');
        img.alt = text;
        img.src = canvas.toDataURL('image/png');
        img.dataset.fileName = name;
        const meta = document.createElement('div');
        meta.className = 'meta';
        const caption = document.createElement('span');
        caption.className = 'caption';
        caption.textContent = text;
        const button = document.createElement('button');
        button.type = 'button';
        button.className = 'download';
        button.textContent = 'Download';
        button.setAttribute('aria-label', `Download ${name}`);
        button.addEventListener('click', () => saveCanvas(canvas, name));
        meta.append(caption, button);
        li.append(img, meta);
        $('results').prepend(li);
        $('busy').hidden = true;
        $('generate').disabled = false;
        resolve(img);
      }, 250);
    });
  }

  // ---- page ----

  $('outside-link').href = state.outsideUrl;
  $('terms-link').href = state.termsUrl;
  $('mail-link').href = state.mailUrl;
  $('google-popup').addEventListener('click', () => {
    window.open(state.signInUrl, 'google-signin', 'width=500,height=640');
  });
  $('new-picture').addEventListener('click', () => {
    $('prompt').value = '';
    $('prompt').focus();
  });

  const account = $('side-account');
  if (state.signedIn) {
    account.innerHTML = '<div class="account-email"></div><a id="sign-out">Sign out</a>';
    account.querySelector('.account-email').textContent = state.email;
    account.querySelector('#sign-out').href = state.signOutUrl;
    $('studio').hidden = false;
    $('prompt-form').addEventListener('submit', (e) => {
      e.preventDefault();
      generate($('prompt').value).catch(() => {});
    });
    $('prompt').addEventListener('keydown', (e) => {
      if (e.key === 'Enter' && !e.shiftKey) {
        e.preventDefault();
        generate($('prompt').value).catch(() => {});
      }
    });
    window.studioDemo = { generate, signedIn: true, email: state.email };
    publish('ready');
  } else {
    const link = document.createElement('a');
    link.href = state.signInUrl;
    link.textContent = 'Sign in';
    link.className = 'sign-in-link';
    account.appendChild(link);
    $('sign-in').href = state.signInUrl;
    $('signin-panel').hidden = false;
    window.studioDemo = { generate: () => Promise.reject(new Error('signed out')), signedIn: false };
    publish('signed-out');
  }
})();
