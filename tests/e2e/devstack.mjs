// Starts vexal_devstack for a browser test and signs in through its service API.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

export async function startDevstack() {
  const buildDir = process.env.VEXAL_BUILD_DIR;
  if (!buildDir) throw new Error('VEXAL_BUILD_DIR is not set');
  const data = mkdtempSync(join(tmpdir(), 'vexal-e2e-data-'));
  const child = spawn(join(buildDir, 'vexal_devstack'), ['--port', '0', '--data', data, '--reset'],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  const lines = [];
  let partial = '';
  const listeners = new Set();
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (chunk) => {
    partial += chunk;
    let nl;
    while ((nl = partial.indexOf('\n')) >= 0) {
      lines.push(partial.slice(0, nl));
      partial = partial.slice(nl + 1);
      for (const l of listeners) l();
    }
  });
  const waitForLine = (pattern, from = 0, timeoutMs = 10000) => new Promise((resolve, reject) => {
    const check = () => {
      for (let i = from; i < lines.length; i += 1) {
        const m = lines[i].match(pattern);
        if (m) { listeners.delete(check); clearTimeout(timer); resolve(m); return; }
      }
    };
    const timer = setTimeout(() => { listeners.delete(check); reject(new Error(`no line ${pattern}`)); }, timeoutMs);
    listeners.add(check);
    check();
  });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  const [, port] = await waitForLine(/listening on 127\.0\.0\.1:(\d+)/);
  const base = `http://127.0.0.1:${port}`;

  return {
    port: Number(port),
    base,
    lines,
    async signIn(mobile) {
      const mark = lines.length;
      const post = (path, body) => fetch(`${base}/api${path}`, {
        method: 'POST', headers: { 'content-type': 'application/json', accept: 'application/json' },
        body: JSON.stringify(body),
      }).then((r) => r.json());
      await post('/auth/send-otp', { mobile });
      const [, code] = await waitForLine(new RegExp(`^dev code for ${mobile}: (\\d{6})$`), mark);
      const answer = await post('/auth/login-with-otp', { mobile, otp: code, email: null });
      return answer.data.token;
    },
    async stop() {
      child.kill('SIGTERM');
      const result = await exited;
      rmSync(data, { recursive: true, force: true });
      return result;
    },
  };
}

// Debian's Chromium, headless, with a fresh profile; a phone-sized window when asked.
export async function launchBrowser(options = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'vexal-e2e-profile-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.VEXAL_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    acceptDownloads: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking',
      '--disable-component-update', '--no-first-run'],
    ...options,
  });
  return {
    context,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

export function randomRoom() {
  return [...crypto.getRandomValues(new Uint8Array(16))].map((b) => b.toString(16).padStart(2, '0')).join('');
}
