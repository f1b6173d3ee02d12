// The agent road end to end: the MCP SDK client starts palvoro-mcp, which
// starts the real program in the background on its first call; the client
// records the demo window, drives it, edits the recording and exports it,
// all through tools/call. Run under the test services (Xvfb, PulseAudio).
//
// A step that cannot pass because the program does not offer it yet is
// reported as skipped with its reason once every other check has run.
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const mcpProgram = process.env.PALVORO_MCP_PROGRAM;
const appProgram = process.env.PALVORO_PROGRAM;
const demoProgram = process.env.PALVORO_DEMO_WINDOW;
assert.ok(mcpProgram && appProgram && demoProgram, 'the three programs are named');
if (!process.env.DISPLAY) {
  console.log('skipped: no X display (run under scripts/test)');
  process.exit(77);
}

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pv-agent-road-'));
// palvoro-mcp starts the Palvoro beside itself, as in an installed copy.
const bin = path.join(dir, 'bin');
fs.mkdirSync(bin);
fs.copyFileSync(mcpProgram, path.join(bin, 'palvoro-mcp'));
fs.chmodSync(path.join(bin, 'palvoro-mcp'), 0o755);
fs.symlinkSync(appProgram, path.join(bin, 'Palvoro'));
const home = path.join(dir, 'home');
const runtime = path.join(dir, 'runtime');
for (const d of [home, runtime]) fs.mkdirSync(d, { mode: 0o700 });
const exportFolder = path.join(dir, 'out');
fs.mkdirSync(exportFolder);

const env = {
  ...process.env,
  HOME: home,
  XDG_CONFIG_HOME: path.join(home, '.config'),
  XDG_DATA_HOME: path.join(home, '.local', 'share'),
  XDG_CACHE_HOME: path.join(home, '.cache'),
  XDG_STATE_HOME: path.join(home, '.local', 'state'),
  XDG_RUNTIME_DIR: runtime,
};
delete env.PALVORO_AGENT_NO_LAUNCH;
delete env.PALVORO_AGENT_SOCKET;

const started = Date.now();
const timings = [];
function timed(label, since) {
  const ms = Date.now() - since;
  timings.push([label, ms]);
  console.log(`# ${label}: ${ms} ms`);
}

const checks = [];
const skips = [];
async function check(name, body) {
  const t0 = Date.now();
  try {
    await body();
    checks.push([name, true]);
    console.log(`ok - ${name}`);
  } catch (e) {
    if (e instanceof Missing) {
      skips.push(`${name}: ${e.message}`);
      console.log(`skip - ${name}: ${e.message}`);
    } else {
      checks.push([name, false]);
      console.log(`not ok - ${name}: ${e && e.stack ? e.stack : e}`);
    }
  }
  timed(name, t0);
}
// A piece of the road the program does not offer yet.
class Missing extends Error {}

function until(test, ms, what) {
  const deadline = Date.now() + ms;
  return new Promise((resolve, reject) => {
    const poll = () => {
      let v;
      try {
        v = test();
      } catch {
        v = undefined;
      }
      if (v) return resolve(v);
      if (Date.now() > deadline) return reject(new Error(`timed out waiting for ${what}`));
      setTimeout(poll, 50);
    };
    poll();
  });
}

// Every text the program answers with is one sentence (or a few, each ended).
function oneSentence(text) {
  assert.equal(typeof text, 'string');
  assert.ok(text.length > 0, 'an empty text');
  assert.match(text.trim(), /[.!?)\u201d]$/, `not a sentence: ${text}`);
}

// --- the demo window ----------------------------------------------------------
const demoLog = path.join(dir, 'demo.log');
const demo = spawn(demoProgram, [demoLog], { env, stdio: 'ignore' });
await until(() => fs.existsSync(demoLog) && fs.readFileSync(demoLog, 'utf8').includes('ready'), 20000, 'the demo window');

// --- the client -----------------------------------------------------------------
const transport = new StdioClientTransport({
  command: path.join(bin, 'palvoro-mcp'),
  args: [],
  env,
  stderr: 'inherit',
});
const client = new Client({ name: 'road-test', version: '1.0.0' });
await client.connect(transport);
const child = transport._process;

async function call(name, args = {}, options = {}) {
  const t0 = Date.now();
  const r = await client.callTool({ name, arguments: args }, undefined, { timeout: 600000, ...options });
  timed(`tools/call ${name}`, t0);
  const said = r.structuredContent?.message ?? r.structuredContent?.text ?? (r.isError ? undefined : r.content?.[0]?.text);
  if (typeof said === 'string' && said && !said.trim().startsWith('{')) oneSentence(said);
  return r;
}
function ok(r, what) {
  assert.equal(r.isError, false, `${what}: ${JSON.stringify(r.content)} ${JSON.stringify(r.structuredContent)}`);
  return r;
}
function data(r) {
  if (r.structuredContent) return r.structuredContent;
  const t = r.content?.find((c) => c.type === 'text')?.text;
  try {
    return JSON.parse(t);
  } catch {
    return {};
  }
}
function failsWith(r, code) {
  assert.equal(r.isError, true, `expected ${code}, got success`);
  const c = r.structuredContent?.code;
  if (c !== code) throw new Error(`expected ${code}, got ${c}: ${JSON.stringify(r.content)}`);
}
function unsupported(r) {
  const c = r.isError ? r.structuredContent?.code : undefined;
  return c === 'unavailable' || c === 'unknown_tool' || c === 'not_supported';
}

// The program's question to the person sits in a notice at the bottom right
// of its main window; its button is where a person sees it. Clicking it is
// waited on: the notice appears once the call has asked.
function xdo(...args) {
  return execFileSync('xdotool', args, { env }).toString().trim();
}
function mainWindow() {
  let ids = [];
  try {
    for (const pid of programPids()) ids.push(...xdo('search', '--onlyvisible', '--pid', String(pid)).split('\n').filter(Boolean));
  } catch {
    return undefined;
  }
  for (const id of ids) {
    const g = xdo('getwindowgeometry', '--shell', id);
    const v = Object.fromEntries(g.split('\n').map((l) => l.split('=')));
    if (Number(v.WIDTH) >= 400) return { id, x: Number(v.X), y: Number(v.Y), w: Number(v.WIDTH), h: Number(v.HEIGHT) };
  }
  return undefined;
}
let consentClicks = 0;
async function clickAllow(pending, label) {
  // Wait for the window the question brought up, then click its button.
  const w = await until(mainWindow, 60000, `the question window for ${label}`);
  // The notice slides in and is drawn on the program's next frame: click
  // until the call answers (a click that lands early hits nothing).
  let answered = false;
  let clicks = 0;
  pending.then(() => (answered = true), () => (answered = true));
  for (let tries = 0; !answered && tries < 40; tries++) {
    await Promise.race([pending.catch(() => {}), new Promise((r) => setTimeout(r, 1500))]);
    if (answered) break;
    console.log(`# ${label}: asked in window ${w.id} at ${w.x},${w.y} ${w.w}x${w.h}`);
    if (process.env.PV_ROAD_SHOTS) execFileSync('ffmpeg', ['-loglevel', 'error', '-y', '-f', 'x11grab', '-video_size', '1280x720', '-i', env.DISPLAY, '-frames:v', '1', path.join(process.env.PV_ROAD_SHOTS, `${label}.png`)]);
    xdo('mousemove', '--window', w.id, String(w.w - 295), String(w.h - 42), 'click', '1');
    clicks++;
  }
  consentClicks += clicks;
  return clicks > 0;
}

// 1. status: the first call starts the program and asks the person.
let statusReply;
await check('status starts the program, asks the person, and answers after Allow', async () => {
  const t0 = Date.now();
  const pending = call('status');
  await clickAllow(pending, 'status');
  statusReply = await pending;
  timed('launch of Palvoro and its first answer', t0);
  ok(statusReply, 'status');
});
if (!statusReply || statusReply.isError) {
  console.log('the program never answered: the rest of the road cannot run');
}

let demoTarget;
await check('list_targets lists the demo window', async () => {
  const r = ok(await call('list_targets'), 'list_targets');
  const text = JSON.stringify(r.structuredContent ?? r.content);
  assert.ok(text.includes('palvoro_demo_window'), `no demo window in ${text.slice(400, 1400)}`);
  demoTarget = (r.structuredContent?.windows || []).find((w) => w.app === 'palvoro_demo_window');
  assert.ok(demoTarget, 'the demo window is listed under its application');
});

// 3. record the demo window, its question allowed by a click.
let recording = false;
await check('record_start records the demo window after the person allows it', async () => {
  if (!demoTarget) throw new Missing('list_targets did not list the demo window');
  const t0 = Date.now();
  const pending = call('record_start', { window: { app: 'palvoro_demo_window' }, microphone: true, countdown: 1 });
  const clicked = await clickAllow(pending, 'record_start');
  const r = await pending;
  timed('recording start', t0);
  ok(r, 'record_start');
  assert.ok(clicked, 'record_start answered before the person was asked');
  recording = true;
  try {
    spawn('espeak-ng', ['Click the green button to save your work'], { env, stdio: 'ignore' });
  } catch {}
});

// 4-5. drive the demo window.
const buttons = [
  ['Open', 260, 245],
  ['Save', 640, 245],
  ['Share', 1020, 245],
];
await check('the pointer, clicks, a scroll and a cue reach the demo window', async () => {
  if (!recording) throw new Missing('nothing is recording');
  // The program's own window may cover the demo's buttons: bring the demo up.
  try {
    for (const id of xdo('search', '--onlyvisible', '--pid', String(demo.pid)).split('\n').filter(Boolean))
      xdo('windowraise', id);
  } catch {}
  ok(await call('move_pointer', { to: [demoTarget.x + 100, demoTarget.y + 100] }), 'move_pointer');
  for (const [, x, y] of buttons) ok(await call('click', { target: [demoTarget.x + x, demoTarget.y + y] }), 'click');
  ok(await call('scroll', { at: [demoTarget.x + 640, demoTarget.y + 400], dy: -3 }), 'scroll');
  ok(await call('cue', { target: [demoTarget.x + 640, demoTarget.y + 245] }), 'cue');
  await until(() => (fs.readFileSync(demoLog, 'utf8').match(/^click /gm) || []).length >= 3, 10000, 'three clicks');
  const clicks = fs.readFileSync(demoLog, 'utf8').split('\n').filter((l) => l.startsWith('click '));
  assert.deepEqual(clicks, buttons.map(([n]) => `click ${n}`));
});
await check('typing into the demo window is refused as a password field', async () => {
  if (!recording) throw new Missing('nothing is recording');
  failsWith(await call('type', { text: 'hello', into: [demoTarget.x + 640, demoTarget.y + 470] }), 'password_field');
  assert.ok(!fs.readFileSync(demoLog, 'utf8').includes('text '), 'text reached the window');
});

// 6. stop.
let project;
await check('record_stop makes the project and says what it trimmed', async () => {
  if (!recording) throw new Missing('nothing is recording');
  ok(await call('wait', { seconds: 1 }), 'wait');
  const t0 = Date.now();
  const r = ok(await call('record_stop'), 'record_stop');
  timed('recording stop', t0);
  project = data(r).project ?? data(r).path;
  assert.ok(project, `no project in ${JSON.stringify(data(r))}`);
});

// 7-11. read, edit, undo, redo.
let R;
let L;
async function timeline() {
  const d = data(ok(await call('get_timeline'), 'get_timeline'));
  return { revision: d.revision, length: d.duration ?? d.length };
}
const batch = (rev, dry) => ({
  ops: [
    { op: 'cut', from: 0.2, to: 0.7 },
    { op: 'add_zoom', from: { click: 1 }, to: { click: 1, offset: 1.5 } },
    { op: 'add_callout', from: { click: 2 } },
    { op: 'add_marker', at: 0.1, label: 'Start' },
  ],
  expected_revision: rev,
  ...(dry ? { dry_run: true } : {}),
});
let edited;
await check('an edit batch: dry run, for real, then stale', async () => {
  if (!project) throw new Missing('no project was made');
  ({ revision: R, length: L } = await timeline());
  assert.ok(R !== undefined && L > 0, `revision ${R}, length ${L}`);
  ok(await call('edit', batch(R, true)), 'dry run');
  assert.deepEqual(await timeline(), { revision: R, length: L });
  ok(await call('edit', batch(R, false)), 'edit');
  edited = await timeline();
  assert.notEqual(edited.revision, R);
  assert.ok(Math.abs(edited.length - (L - 0.5)) < 0.05, `length ${edited.length} after cutting 0.5 s of ${L}`);
  failsWith(await call('edit', batch(R, false)), 'stale_revision');
});
await check('undo and redo move the revision and the length', async () => {
  if (!edited) throw new Missing('the edit did not apply');
  ok(await call('undo'), 'undo');
  const undone = await timeline();
  assert.ok(Math.abs(undone.length - L) < 0.05);
  ok(await call('redo'), 'redo');
  const redone = await timeline();
  assert.ok(Math.abs(redone.length - edited.length) < 0.05);
  edited = redone;
});

// 12. export.
const movie = path.join(exportFolder, 'agent.mp4');
let exported = false;
await check('export writes the mp4 and names it', async () => {
  if (!edited) throw new Missing('there is no edited project to export');
  const t0 = Date.now();
  const r = ok(await call('export', { format: 'mp4', height: 720, path: movie, wait: 300 }), 'export');
  timed('export', t0);
  assert.ok(JSON.stringify(r).includes('agent.mp4'));
  assert.ok(fs.existsSync(movie));
  assert.deepEqual(fs.readdirSync(exportFolder).filter((f) => f.includes('.partial-')), []);
  exported = true;
});
await check('ffprobe reads one H.264 and one AAC stream at 1280x720 of the edited length', async () => {
  if (!exported) throw new Missing('nothing was exported');
  const probe = JSON.parse(
    execFileSync('ffprobe', ['-v', 'error', '-show_streams', '-show_format', '-of', 'json', movie]).toString(),
  );
  const video = probe.streams.filter((s) => s.codec_type === 'video');
  const audio = probe.streams.filter((s) => s.codec_type === 'audio');
  assert.equal(video.length, 1);
  assert.equal(audio.length, 1);
  assert.equal(video[0].codec_name, 'h264');
  assert.equal(audio[0].codec_name, 'aac');
  assert.equal(video[0].width, 1280);
  assert.equal(video[0].height, 720);
  assert.ok(Math.abs(Number(probe.format.duration) - edited.length) < 1 / 30 + 0.03);
  execFileSync('ffmpeg', ['-v', 'error', '-xerror', '-i', movie, '-f', 'null', '-']);
});

// --- the end ------------------------------------------------------------------------
const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
await check('closing the client ends palvoro-mcp with 0', async () => {
  await client.close();
  const { code, signal } = await exited;
  assert.equal(signal, null);
  assert.equal(code, 0);
});

// The program palvoro-mcp started: the one whose first word is our own copy's path.
function programPids() {
  const own = path.join(bin, 'Palvoro');
  const pids = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^[0-9]+$/.test(entry)) continue;
    try {
      const argv = fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0');
      if (argv[0] === own) pids.push(Number(entry));
    } catch {}
  }
  return pids;
}
for (const pid of programPids()) {
  try {
    process.kill(pid, 'SIGTERM');
  } catch {}
}
demo.kill('SIGTERM');
// The program finishes its quit (saving the open project) before its folder goes.
await until(() => programPids().length === 0, 30000, 'the program to quit').catch((e) => console.log(`# ${e.message}`));

timed('the whole road', started);
const failed = checks.filter(([, passed]) => !passed).length;
console.log(`${checks.length - failed} passed, ${failed} failed, ${skips.length} skipped`);
if (!failed && skips.length) {
  for (const s of skips) console.log(`skipped: ${s}`);
}
if (!failed) fs.rmSync(dir, { recursive: true, force: true, maxRetries: 5 });
else console.log(`kept ${dir}`);
process.exit(failed ? 1 : skips.length ? 77 : 0);
