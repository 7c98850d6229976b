// The phone's part of the studio's whole road, driven by a C++ test: Debian's headless Chromium
// opens the phone page at the address read from the dialog's QR code, saves the first offered
// file into a folder, and sends a file back to the computer.
//   node phone_road.mjs <phone page URL> <folder for the saved file> <file to send back>
// Prints one JSON line: {"saved": <file name>, "sentBack": true}.
import { readFile, writeFile } from 'node:fs/promises';
import { basename, join } from 'node:path';
import { launchBrowser } from './devstack.mjs';

const [url, folder, sendBack] = process.argv.slice(2);
const browser = await launchBrowser({ viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true });
let code = 0;
try {
  const page = await browser.context.newPage();
  await page.goto(url);
  await page.locator('#status[data-state="connected"]').waitFor({ timeout: 60000 });
  const first = page.locator('#files li.file').first();
  await first.waitFor({ timeout: 60000 });
  const [download] = await Promise.all([
    page.waitForEvent('download', { timeout: 60000 }),
    first.locator('button.save').click(),
  ]);
  const name = download.suggestedFilename();
  await writeFile(join(folder, name), await readFile(await download.path()));
  await page.setInputFiles('#send-input', {
    name: basename(sendBack), mimeType: 'image/jpeg', buffer: await readFile(sendBack),
  });
  await page.locator('#sent .note', { hasText: 'Saved on computer' }).waitFor({ timeout: 60000 });
  console.log(JSON.stringify({ saved: name, sentBack: true }));
} catch (error) {
  console.error(String(error && error.stack || error));
  code = 1;
} finally {
  await browser.close();
}
process.exit(code);
