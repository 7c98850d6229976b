// The relay's phone page in headless Chromium against a scripted computer: it lists an offer,
// saves a file byte-identical, sends a file back in 262,144-byte parts and follows the
// computer leaving and coming back.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { readFile } from 'node:fs/promises';
import { test } from 'node:test';
import { deflateSync } from 'node:zlib';
import { launchBrowser, randomRoom, startDevstack } from './devstack.mjs';

const PART = 262144;

// A small valid PNG, so the page has a real picture to show as a thumbnail.
function png(width, height) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const len = Buffer.alloc(4); len.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type), data]);
    const sum = Buffer.alloc(4); sum.writeUInt32BE(crc(body));
    return Buffer.concat([len, body, sum]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0); ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8; ihdr[9] = 2;  // 8-bit RGB
  const rows = [];
  for (let y = 0; y < height; y += 1) {
    rows.push(Buffer.from([0]));
    const row = Buffer.alloc(width * 3);
    for (let x = 0; x < width; x += 1) row.set([x * 4 % 256, y * 4 % 256, 128], x * 3);
    rows.push(row);
  }
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr), chunk('IDAT', deflateSync(Buffer.concat(rows))), chunk('IEND', Buffer.alloc(0))]);
}

// The computer's side, written with the WebSocket of Node itself (not the relay's own code).
function scriptedPc(base, room, token, files) {
  const url = `${base.replace('http:', 'ws:')}/ws/${room}?role=pc&token=${encodeURIComponent(token)}`;
  const ws = new WebSocket(url);
  ws.binaryType = 'arraybuffer';
  const pc = { ws, received: new Map(), parts: [], gets: [], saved: [], joined: 0, left: 0, incoming: null };
  pc.opened = new Promise((resolve, reject) => { ws.onopen = resolve; ws.onerror = reject; });
  const sendOffer = () => ws.send(JSON.stringify({
    type: 'offer', files: files.map(({ id, name, bytes, mime }) => ({ id, name, size: bytes.length, mime })),
  }));
  ws.onmessage = (event) => {
    if (typeof event.data !== 'string') {
      if (pc.incoming) { pc.incoming.chunks.push(Buffer.from(event.data)); pc.parts.push(event.data.byteLength); }
      return;
    }
    const m = JSON.parse(event.data);
    if (m.type === 'peer-joined') { pc.joined += 1; sendOffer(); }
    if (m.type === 'peer-left') pc.left += 1;
    if (m.type === 'get') {
      pc.gets.push(m.id);
      const file = files.find((f) => f.id === m.id);
      if (!file) return;
      ws.send(JSON.stringify({ type: 'file-start', id: m.id }));
      for (let off = 0; off < file.bytes.length; off += PART) ws.send(file.bytes.subarray(off, off + PART));
      ws.send(JSON.stringify({ type: 'file-end', id: m.id }));
    }
    if (m.type === 'put-start') pc.incoming = { id: m.id, name: m.name, chunks: [] };
    if (m.type === 'put-end' && pc.incoming && pc.incoming.id === m.id) {
      pc.received.set(pc.incoming.name, Buffer.concat(pc.incoming.chunks));
      pc.incoming = null;
      ws.send(JSON.stringify({ type: 'put-saved', id: m.id }));
    }
  };
  return pc;
}

async function until(condition, what, timeoutMs = 15000) {
  const end = Date.now() + timeoutMs;
  while (!(await condition())) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}

test('phone page: offer, save, send back, computer leaves and returns', { timeout: 120000 }, async () => {
  const devstack = await startDevstack();
  const browser = await launchBrowser({ viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true });
  try {
    const token = await devstack.signIn('9555512345');
    const room = randomRoom();
    const picture = png(96, 64);
    const notes = randomBytes(700000);
    const files = [
      { id: 'f1', name: 'look-01.png', bytes: picture, mime: 'image/png' },
      { id: 'f2', name: 'notes.bin', bytes: notes, mime: 'application/octet-stream' },
    ];
    let pc = scriptedPc(devstack.base, room, token, files);
    await pc.opened;

    const page = await browser.context.newPage();
    await page.goto(`${devstack.base}/r/${room}`);
    await page.locator('#status[data-state="connected"]').waitFor();
    await page.locator('#files li.file').nth(1).waitFor();
    assert.deepEqual(await page.locator('#files .name').allTextContents(), ['look-01.png', 'notes.bin']);
    assert.equal(await page.locator('#files li[data-id="f2"] .size').textContent(), '684 KB');
    // The picture is fetched for its thumbnail straight away; the other file only on request.
    await page.locator('#files li[data-id="f1"] .thumb img').waitFor();
    assert.ok(await page.locator('#files li[data-id="f1"] .thumb img').evaluate((img) => img.naturalWidth === 96));
    assert.deepEqual(pc.gets, ['f1']);
    // This browser cannot share files, so no picture offers the photo gallery.
    assert.equal(await page.locator('button.photos').count(), 0);

    for (const file of files) {
      const [download] = await Promise.all([
        page.waitForEvent('download'),
        page.locator(`#files li[data-id="${file.id}"] button.save`).click(),
      ]);
      assert.equal(download.suggestedFilename(), file.name);
      assert.ok((await readFile(await download.path())).equals(file.bytes), `${file.name} differs`);
    }
    await page.locator('#files li[data-id="f2"] .note.done').waitFor();

    // Send to computer: 600,000 bytes go out as 262,144 + 262,144 + 75,712.
    const upload = randomBytes(600000);
    await page.setInputFiles('#send-input', { name: 'from-phone.jpg', mimeType: 'image/jpeg', buffer: upload });
    await page.locator('#sent .note', { hasText: 'Saved on computer' }).waitFor();
    assert.ok(pc.received.get('from-phone.jpg').equals(upload));
    assert.deepEqual(pc.parts, [262144, 262144, 75712]);

    // The computer leaves; the page says so and picks it up again when it returns.
    pc.ws.close();
    await page.locator('#status[data-state="left"]').waitFor();
    pc = scriptedPc(devstack.base, room, token, files.slice(1));
    await pc.opened;
    await page.locator('#status[data-state="connected"]').waitFor();
    await until(async () => (await page.locator('#files li.file').count()) === 1, 'the new offer');
    assert.equal(pc.joined, 1);
  } finally {
    await browser.close();
    const end = await devstack.stop();
    assert.equal(end.code, 0);
  }
});

// Headless Chromium on Linux has no share sheet; a stand-in for the browser's file sharing records
// what the page hands to it.
const shareSheet = () => {
  window.sharedWithSheet = [];
  navigator.canShare = (data) => Array.isArray(data && data.files) && data.files.length > 0;
  navigator.share = async (data) => {
    const files = await Promise.all(data.files.map(async (f) => ({
      name: f.name, type: f.type, bytes: Array.from(new Uint8Array(await f.arrayBuffer())),
    })));
    window.sharedWithSheet.push(files);
  };
};

test('phone page: pictures go to the photo gallery through the share sheet, one at a time', { timeout: 120000 }, async () => {
  const devstack = await startDevstack();
  const browser = await launchBrowser({ viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true });
  try {
    const token = await devstack.signIn('9555512346');
    const room = randomRoom();
    const files = [
      { id: 'p1', name: 'look-01.png', bytes: png(40, 30), mime: 'image/png' },
      { id: 'p2', name: 'look-02.png', bytes: png(30, 40), mime: 'image/png' },
      { id: 'd1', name: 'sizes.csv', bytes: Buffer.from('s,m,l\n'), mime: 'text/csv' },
    ];
    const pc = scriptedPc(devstack.base, room, token, files);
    await pc.opened;
    const page = await browser.context.newPage();
    await page.addInitScript(shareSheet);
    await page.goto(`${devstack.base}/r/${room}`);
    await page.locator('#files li[data-id="p2"] button.photos').waitFor();
    await page.locator('#files li[data-id="p1"] button.photos').waitFor();
    // The other file is saved as a file only.
    await page.locator('#files li[data-id="d1"] button.save').click();
    await page.locator('#files li[data-id="d1"] .note.done').waitFor();
    assert.equal(await page.locator('#files li[data-id="d1"] button.photos').count(), 0);

    await page.locator('#files li[data-id="p2"] button.photos').click();
    await until(() => page.evaluate(() => window.sharedWithSheet.length === 1), 'the share sheet');
    const [shared] = await page.evaluate(() => window.sharedWithSheet);
    assert.equal(shared.length, 1);
    assert.equal(shared[0].name, 'look-02.png');
    assert.equal(shared[0].type, 'image/png');
    assert.ok(Buffer.from(shared[0].bytes).equals(files[1].bytes), 'the shared picture differs');
  } finally {
    await browser.close();
    const end = await devstack.stop();
    assert.equal(end.code, 0);
  }
});
