// The phone's side of a VEXAL phone link: joins the room named in the address, lists what the
// computer offers, downloads files on request ("get" → "file-start", binary parts, "file-end")
// and sends files to the computer ("put-start", binary parts, "put-end" → "put-saved").
(() => {
  'use strict';

  const PART_BYTES = 262144;
  const MAX_QUEUED_BYTES = 4 * 1024 * 1024;  // wait while the socket holds more than this
  const THUMBNAIL_MAX_BYTES = 25 * 1024 * 1024;
  const RECONNECT_MS = 2000;

  const room = location.pathname.split('/').filter(Boolean).pop();
  const $ = (id) => document.getElementById(id);
  const statusEl = $('status');
  const filesEl = $('files');
  const emptyEl = $('empty');
  const saveAllEl = $('save-all');
  const sendInput = $('send-input');
  const sendLabel = $('send-label');
  const sentEl = $('sent');

  let ws = null;
  let peer = false;
  let offer = [];                 // [{id, name, size, mime}]
  const blobs = new Map();        // id -> Blob received this session
  const waiters = new Map();      // id -> [{resolve, reject}]
  const getQueue = [];            // ids waiting to be asked for
  let receiving = null;           // {id, parts: [], bytes}
  let asked = null;               // id asked for and not finished yet

  function setStatus(state, text) {
    statusEl.dataset.state = state;
    statusEl.textContent = text;
  }

  function humanSize(bytes) {
    if (bytes < 1024) return `${bytes} B`;
    const units = ['KB', 'MB', 'GB'];
    let v = bytes / 1024;
    let i = 0;
    while (v >= 1024 && i < units.length - 1) { v /= 1024; i += 1; }
    return `${v < 10 ? v.toFixed(1) : Math.round(v)} ${units[i]}`;
  }

  function isImage(file) { return typeof file.mime === 'string' && file.mime.startsWith('image/'); }

  function send(object) {
    if (ws && ws.readyState === WebSocket.OPEN) ws.send(JSON.stringify(object));
  }

  function setPeer(present) {
    peer = present;
    const disabled = !present;
    sendInput.disabled = disabled;
    sendLabel.dataset.disabled = String(disabled);
    saveAllEl.disabled = disabled || offer.length === 0;
    for (const b of filesEl.querySelectorAll('button.save')) b.disabled = disabled && !blobs.has(b.dataset.id);
  }

  // ---- receiving files from the computer ----

  function fetchFile(id) {
    if (blobs.has(id)) return Promise.resolve(blobs.get(id));
    return new Promise((resolve, reject) => {
      const list = waiters.get(id) || [];
      list.push({ resolve, reject });
      waiters.set(id, list);
      if (asked !== id && !getQueue.includes(id)) {
        getQueue.push(id);
        pump();
      }
    });
  }

  function pump() {
    if (asked !== null || getQueue.length === 0 || !peer) return;
    asked = getQueue.shift();
    send({ type: 'get', id: asked });
  }

  function settle(id, error, blob) {
    const list = waiters.get(id) || [];
    waiters.delete(id);
    for (const w of list) (error ? w.reject(error) : w.resolve(blob));
  }

  function failAll(reason) {
    receiving = null;
    asked = null;
    getQueue.length = 0;
    for (const id of [...waiters.keys()]) {
      settle(id, new Error(reason));
      const item = itemFor(id);
      if (item) setNote(item, reason, 'failed');
    }
  }

  function itemFor(id) {
    return [...filesEl.children].find((li) => li.dataset.id === id) || null;
  }

  function setNote(item, text, cls) {
    const note = item.querySelector('.note');
    note.textContent = text;
    note.className = `note ${cls || ''}`;
  }

  function onFileStart(id) {
    receiving = { id, parts: [], bytes: 0 };
    const item = itemFor(id);
    if (item) {
      item.querySelector('progress').hidden = false;
      item.querySelector('progress').value = 0;
      setNote(item, 'Receiving…');
    }
  }

  function onBinary(data) {
    if (!receiving) return;
    receiving.parts.push(data);
    receiving.bytes += data.byteLength;
    const file = offer.find((f) => f.id === receiving.id);
    const item = itemFor(receiving.id);
    if (item && file && file.size > 0) item.querySelector('progress').value = receiving.bytes / file.size;
  }

  function onFileEnd(id) {
    if (!receiving || receiving.id !== id) return;
    const file = offer.find((f) => f.id === id) || { mime: 'application/octet-stream' };
    const blob = new Blob(receiving.parts, { type: file.mime || 'application/octet-stream' });
    receiving = null;
    blobs.set(id, blob);
    const item = itemFor(id);
    if (item) {
      item.querySelector('progress').value = 1;
      item.querySelector('progress').hidden = true;
      setNote(item, 'Ready', 'done');
      showThumbnail(item, file, blob);
      offerPhotos(item, file, blob);
    }
    if (asked === id) asked = null;
    settle(id, null, blob);
    pump();
  }

  function showThumbnail(item, file, blob) {
    if (!isImage(file)) return;
    const thumb = item.querySelector('.thumb');
    if (thumb.querySelector('img')) return;
    const img = document.createElement('img');
    img.alt = '';
    img.src = URL.createObjectURL(blob);
    thumb.textContent = '';
    thumb.appendChild(img);
  }

  // Where the browser can share files, an image can go to the photo gallery through the share
  // sheet, one picture at a time.
  function offerPhotos(item, file, blob) {
    if (!isImage(file) || item.querySelector('button.photos')) return;
    const shareable = new File([blob], file.name, { type: file.mime });
    if (!navigator.canShare || !navigator.canShare({ files: [shareable] })) return;
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'photos secondary';
    button.textContent = 'Save to Photos';
    button.addEventListener('click', () => {
      navigator.share({ files: [shareable] }).catch(() => {});
    });
    item.querySelector('.actions').appendChild(button);
  }

  function download(blob, name) {
    const url = URL.createObjectURL(blob);
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    a.rel = 'noopener';
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  async function save(file) {
    const item = itemFor(file.id);
    try {
      const blob = await fetchFile(file.id);
      download(blob, file.name);
      if (item) setNote(item, 'Saved', 'done');
    } catch (e) {
      if (item) setNote(item, e.message || 'Could not receive the file', 'failed');
    }
  }

  function renderOffer(files) {
    offer = files;
    for (const id of [...blobs.keys()]) if (!files.some((f) => f.id === id)) blobs.delete(id);
    filesEl.textContent = '';
    emptyEl.hidden = files.length > 0;
    emptyEl.textContent = 'Nothing offered yet.';
    for (const file of files) {
      const li = document.createElement('li');
      li.className = 'file';
      li.dataset.id = file.id;
      const thumb = document.createElement('div');
      thumb.className = 'thumb';
      thumb.textContent = (file.name.split('.').pop() || 'file').slice(0, 4).toUpperCase();
      const body = document.createElement('div');
      const name = document.createElement('div');
      name.className = 'name';
      name.textContent = file.name;
      const size = document.createElement('div');
      size.className = 'size';
      size.textContent = humanSize(file.size);
      const progress = document.createElement('progress');
      progress.max = 1;
      progress.value = 0;
      progress.hidden = true;
      const note = document.createElement('div');
      note.className = 'note';
      const actions = document.createElement('div');
      actions.className = 'actions';
      const saveButton = document.createElement('button');
      saveButton.type = 'button';
      saveButton.className = 'save';
      saveButton.dataset.id = file.id;
      saveButton.textContent = 'Save';
      saveButton.addEventListener('click', () => save(file));
      actions.appendChild(saveButton);
      body.append(name, size, progress, note, actions);
      li.append(thumb, body);
      filesEl.appendChild(li);
      const cached = blobs.get(file.id);
      if (cached) {
        showThumbnail(li, file, cached);
        offerPhotos(li, file, cached);
      } else if (isImage(file) && file.size <= THUMBNAIL_MAX_BYTES) {
        // Pictures are fetched at once for their thumbnails; "Save" then needs no second trip.
        fetchFile(file.id).catch(() => {});
      }
    }
    setPeer(peer);
  }

  saveAllEl.addEventListener('click', async () => {
    for (const file of offer) await save(file);
  });

  // ---- sending files to the computer ----

  const sending = new Map();  // id -> list item

  function wait(ms) { return new Promise((r) => setTimeout(r, ms)); }

  async function sendFile(file) {
    const id = `p${Date.now().toString(36)}${Math.random().toString(36).slice(2, 8)}`;
    const li = document.createElement('li');
    li.className = 'file';
    li.dataset.id = id;
    li.innerHTML = '<div class="thumb"></div><div><div class="name"></div><div class="size"></div>' +
      '<progress max="1" value="0"></progress><div class="note">Sending…</div></div>';
    li.querySelector('.name').textContent = file.name;
    li.querySelector('.size').textContent = humanSize(file.size);
    li.querySelector('.thumb').textContent = (file.name.split('.').pop() || 'file').slice(0, 4).toUpperCase();
    sentEl.prepend(li);
    sending.set(id, li);
    const socket = ws;
    const note = li.querySelector('.note');
    const progress = li.querySelector('progress');
    try {
      socket.send(JSON.stringify({ type: 'put-start', id, name: file.name }));
      for (let offset = 0; offset < file.size; offset += PART_BYTES) {
        const part = await file.slice(offset, offset + PART_BYTES).arrayBuffer();
        while (socket.readyState === WebSocket.OPEN && socket.bufferedAmount > MAX_QUEUED_BYTES) await wait(15);
        if (socket !== ws || socket.readyState !== WebSocket.OPEN || !peer) throw new Error('Computer not connected');
        socket.send(part);
        progress.value = Math.min(1, (offset + part.byteLength) / file.size);
      }
      socket.send(JSON.stringify({ type: 'put-end', id }));
      progress.value = 1;
      note.textContent = 'Waiting for the computer…';
    } catch (e) {
      note.textContent = e.message || 'Sending failed';
      note.className = 'note failed';
      sending.delete(id);
    }
  }

  sendInput.addEventListener('change', async () => {
    const files = [...sendInput.files];
    sendInput.value = '';
    for (const f of files) await sendFile(f);
  });

  function onPutSaved(id) {
    const li = sending.get(id);
    if (!li) return;
    sending.delete(id);
    li.querySelector('progress').hidden = true;
    const note = li.querySelector('.note');
    note.textContent = 'Saved on computer';
    note.className = 'note done';
  }

  // ---- the room ----

  function onText(text) {
    let message;
    try { message = JSON.parse(text); } catch (e) { return; }
    if (!message || typeof message !== 'object') return;
    switch (message.type) {
      case 'peer-joined':
        setPeer(true);
        setStatus('connected', 'Connected to your computer');
        pump();
        break;
      case 'peer-left':
        setPeer(false);
        setStatus('left', 'Your computer left. Waiting for it to come back…');
        failAll('The computer left before the file arrived');
        for (const [, li] of sending) {
          const note = li.querySelector('.note');
          if (note.textContent !== 'Saved on computer') { note.textContent = 'Not saved: the computer left'; note.className = 'note failed'; }
        }
        sending.clear();
        break;
      case 'offer':
        if (Array.isArray(message.files)) {
          renderOffer(message.files.filter((f) => f && typeof f.id === 'string' && typeof f.name === 'string')
            .map((f) => ({ id: f.id, name: f.name, size: Number(f.size) || 0, mime: String(f.mime || '') })));
        }
        break;
      case 'file-start': if (typeof message.id === 'string') onFileStart(message.id); break;
      case 'file-end': if (typeof message.id === 'string') onFileEnd(message.id); break;
      case 'put-saved': if (typeof message.id === 'string') onPutSaved(message.id); break;
      default: break;
    }
  }

  function connect() {
    setStatus('connecting', 'Connecting…');
    const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
    const socket = new WebSocket(`${scheme}//${location.host}/ws/${encodeURIComponent(room)}?role=phone`);
    socket.binaryType = 'arraybuffer';
    ws = socket;
    socket.addEventListener('open', () => {
      if (!peer) setStatus('waiting', 'Waiting for your computer…');
    });
    socket.addEventListener('message', (event) => {
      if (typeof event.data === 'string') onText(event.data);
      else onBinary(event.data);
    });
    socket.addEventListener('close', () => {
      if (ws !== socket) return;
      setPeer(false);
      failAll('Connection lost');
      setStatus('offline', 'Connection lost. Reconnecting…');
      setTimeout(connect, RECONNECT_MS);
    });
  }

  window.vexalPhone = { get connected() { return peer; } };
  connect();
})();
