// Runs the export bookmarklet exactly as the build embeds it (taken from
// `pellmoor-cli bookmarklet`) in headless Chromium on local dashboard pages,
// and compares each download byte for byte with the expected CSV.
//
// Environment: PELLMOOR_CLI (path of pellmoor-cli), PELLMOOR_PROFILE_URL_PREFIX
// (the build's prefix; the expected files are written with the default one),
// and optionally CHROMIUM (default /usr/bin/chromium).

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const PAGES = path.join(HERE, 'pages');
const EXPECTED = path.join(HERE, 'expected');
const DEFAULT_PREFIX = 'https://www.tiktok.com/@';
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const CHROMIUM_ARGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];
// How long a page without data gets to start a download it must not start.
const QUIET_MS = 500;

let chromium;
try {
  ({ chromium } = await import('playwright-core'));
} catch {
  throw new Error('playwright-core is missing: run `npm ci` in tests/bookmarklet (./dev test does)');
}

function requiredEnv(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set; run this suite through ctest`);
  return value;
}

const printed = execFileSync(requiredEnv('PELLMOOR_CLI'), ['bookmarklet'], { encoding: 'utf8' });
const PREFIX = requiredEnv('PELLMOOR_PROFILE_URL_PREFIX');
const CODE = printed.replace(/\n$/, '');

let server;
let origin;
let context;
let userDataDir;
// Every request the browser makes, wherever it goes; only the fixture
// server on 127.0.0.1 is answered.
const requests = [];

before(async () => {
  server = http.createServer((request, response) => {
    const file = path.join(PAGES, path.basename(new URL(request.url, 'http://x').pathname));
    if (!fs.existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    response.end(fs.readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  origin = `http://127.0.0.1:${server.address().port}`;

  userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'pellmoor-chromium-'));
  context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: CHROMIUM,
    headless: true,
    args: CHROMIUM_ARGS,
    acceptDownloads: true,
  });
  context.on('request', (request) => requests.push(request.url()));
  await context.route('**/*', (route) =>
    route.request().url().startsWith(`${origin}/`) ? route.continue() : route.abort());
});

after(async () => {
  await context?.close();
  server?.close();
  if (userDataDir) fs.rmSync(userDataDir, { recursive: true, force: true });
});

// Opens a fixture page and records its dialogs and downloads.
async function openPage(name) {
  const page = await context.newPage();
  const seen = { dialogs: [], downloads: [] };
  page.on('dialog', (dialog) => {
    seen.dialogs.push(dialog.message());
    dialog.accept();
  });
  page.on('download', (download) => seen.downloads.push(download));
  await page.goto(`${origin}/${name}`);
  return { page, seen };
}

// Clicks the bookmark: the browser percent-decodes the address and runs the
// script in the open page, as it does for a bookmark in the toolbar.
async function clickBookmark(page) {
  await page.evaluate((address) => {
    window.location.href = address;
  }, CODE);
}

function expectedCsv(name) {
  return fs.readFileSync(path.join(EXPECTED, name), 'utf8').split(DEFAULT_PREFIX).join(PREFIX);
}

test('the build prints the bookmark as one javascript: line', () => {
  assert.ok(printed.endsWith('\n') && !printed.endsWith('\n\n'), 'one line feed after the code');
  assert.ok(CODE.startsWith('javascript:'));
  assert.doesNotMatch(CODE, /[\r\n\u2028\u2029]/);
  assert.ok(CODE.includes(JSON.stringify(PREFIX)), 'the configured profile URL prefix is embedded');
});

for (const fixture of ['rows', 'usernames', 'values']) {
  test(`${fixture}.html downloads ${fixture}.csv`, async () => {
    const { page, seen } = await openPage(`${fixture}.html`);
    const requestsBefore = requests.length;
    const downloadEvent = page.waitForEvent('download');
    await clickBookmark(page);
    const download = await downloadEvent;

    assert.equal(download.suggestedFilename(), 'creators_tiktok.csv');
    assert.ok(download.url().startsWith('data:text/csv;charset=utf-8,'), download.url().slice(0, 40));
    const bytes = fs.readFileSync(await download.path());
    assert.equal(bytes.toString('utf8'), expectedCsv(`${fixture}.csv`));
    assert.ok(bytes.equals(Buffer.from(expectedCsv(`${fixture}.csv`), 'utf8')));

    assert.deepEqual(seen.dialogs, []);
    assert.equal(seen.downloads.length, 1);
    assert.deepEqual(requests.slice(requestsBefore), [], 'the script fetches nothing');
    // The page stays as it was: no replaced document, no link left behind.
    assert.equal(await page.evaluate(() => document.querySelectorAll('table').length), 1);
    assert.equal(await page.evaluate(() => document.querySelectorAll('a').length), 0);
    await page.close();
  });
}

test('a page without creator rows alerts and downloads nothing', async () => {
  const { page, seen } = await openPage('empty.html');
  const requestsBefore = requests.length;
  const dialogEvent = page.waitForEvent('dialog');
  await clickBookmark(page);
  await dialogEvent;
  await page.waitForTimeout(QUIET_MS);

  assert.deepEqual(seen.dialogs, ['No creator data found on this page!']);
  assert.equal(seen.downloads.length, 0);
  assert.deepEqual(requests.slice(requestsBefore), []);
  assert.equal(await page.evaluate(() => document.querySelectorAll('a').length), 0);
  await page.close();
});

test('the script yields no value, with data and without', async () => {
  const body = CODE.slice('javascript:'.length);
  for (const fixture of ['rows.html', 'empty.html']) {
    const { page } = await openPage(fixture);
    // An indirect eval gives the script's completion value, which a browser
    // would show in place of the page if it were not undefined.
    const result = await page.evaluate((script) => {
      const value = (0, eval)(script);
      return { isUndefined: value === undefined, type: typeof value };
    }, body);
    assert.deepEqual(result, { isUndefined: true, type: 'undefined' }, fixture);
    await page.close();
  }
});
