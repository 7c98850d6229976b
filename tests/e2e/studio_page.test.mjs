// The demo studio page and the sign-in stand-in in headless Chromium: signing in through the
// form sets the session cookies, the signed-in page draws deterministic 1024 x 1024 pictures,
// saves them through blob URLs and opens outside pages in new windows.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { test } from 'node:test';
import { launchBrowser, startDevstack } from './devstack.mjs';

async function download(page, button) {
  const [d] = await Promise.all([page.waitForEvent('download'), button.click()]);
  return { name: d.suggestedFilename(), url: d.url(), bytes: await readFile(await d.path()) };
}

test('studio page: sign in, generate, download, windows, sign out', { timeout: 120000 }, async () => {
  const devstack = await startDevstack();
  const browser = await launchBrowser({ viewport: { width: 1280, height: 800 } });
  try {
    const studio = `http://gemini.localhost:${devstack.port}/share/vexal-demo?skid=demo`;
    const page = await browser.context.newPage();
    await page.goto(studio);
    assert.equal(await page.locator('html').getAttribute('data-studio-state'), 'signed-out');
    assert.equal(await page.locator('#side-nav').evaluate((el) => el.getBoundingClientRect().width), 256);

    await page.locator('#sign-in').click();
    await page.waitForURL(/accounts\.localhost.*\/ServiceLogin/);
    await page.locator('#identifierId').fill('Ana.Lima@gmail.com');
    await page.locator('#identifierNext').click();
    await page.waitForURL(studio);
    assert.equal(await page.locator('html').getAttribute('data-studio-state'), 'ready');
    assert.equal(await page.locator('.account-email').textContent(), 'ana.lima@gmail.com');

    const accountCookies = await browser.context.cookies(`http://accounts.localhost:${devstack.port}`);
    const names = accountCookies.map((c) => c.name).sort();
    assert.deepEqual(names, ['OSID', 'SID', 'SSID', '__Secure-3PSID']);

    await page.locator('#prompt').fill('Linen summer dress, soft daylight');
    await page.locator('#generate').click();
    await page.locator('#results li.result').first().waitFor();
    const first = await download(page, page.locator('#results li.result').first().locator('button.download'));
    assert.match(first.url, /^blob:/);
    assert.match(first.name, /^studio-linen-summer-dress-soft-daylight-1\.png$/);
    assert.ok(first.bytes.subarray(1, 4).equals(Buffer.from('PNG')));
    assert.equal(first.bytes.readUInt32BE(16), 1024);
    assert.equal(first.bytes.readUInt32BE(20), 1024);

    await page.locator('#prompt').fill('Linen summer dress, soft daylight');
    await page.locator('#generate').click();
    await page.locator('#results li.result').nth(1).waitFor();
    const again = await download(page, page.locator('#results li.result').first().locator('button.download'));
    assert.ok(again.bytes.equals(first.bytes), 'the same prompt draws the same picture');

    await page.locator('#prompt').fill('Wool coat in a snowy street');
    await page.locator('#generate').click();
    await page.locator('#results li.result').nth(2).waitFor();
    const other = await download(page, page.locator('#results li.result').first().locator('button.download'));
    assert.ok(!other.bytes.equals(first.bytes));
    // The results are on screen as images for the page scripts to collect.
    assert.equal(await page.locator('#results img[src^="data:image/png"]').count(), 3);

    const [outside] = await Promise.all([browser.context.waitForEvent('page'), page.locator('#outside-link').click()]);
    await outside.waitForLoadState();
    assert.match(outside.url(), /^http:\/\/pins\.localhost:\d+\/ideas\/catalogue$/);
    await outside.close();
    const [popup] = await Promise.all([page.waitForEvent('popup'), page.locator('#google-popup').click()]);
    await popup.waitForLoadState();
    assert.match(popup.url(), /accounts\.localhost:\d+\/ServiceLogin\?continue=/);
    await popup.close();
    assert.match(await page.locator('#mail-link').getAttribute('href'), /^mailto:/);

    await page.locator('#sign-out').click();
    await page.waitForURL(studio);
    assert.equal(await page.locator('html').getAttribute('data-studio-state'), 'signed-out');
  } finally {
    await browser.close();
    const end = await devstack.stop();
    assert.equal(end.code, 0);
  }
});
