// The agent road end to end: the MCP SDK client starts palvoro-mcp, which
// starts the real program in the background on its first call; the client
// records the demo window, drives it, edits the recording and exports it,
// all through tools/call. road.sh runs it on an X server and a window
// manager of its own, with the test services' sound server.
//
// A step that cannot pass because the program does not offer it yet is
// reported as skipped with its reason once every other check has run.
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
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

// The usual umask of a desktop session: what the program makes must be
// private by its own doing, not by the umask's.
process.umask(0o022);
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pv-agent-road-'));
// Open to others as a home usually is, so that another user's look at the
// program's files shows their own modes.
fs.chmodSync(dir, 0o755);
// palvoro-mcp starts the Palvoro beside itself, as in an installed copy.
const bin = path.join(dir, 'bin');
fs.mkdirSync(bin);
fs.copyFileSync(mcpProgram, path.join(bin, 'palvoro-mcp'));
fs.chmodSync(path.join(bin, 'palvoro-mcp'), 0o755);
fs.symlinkSync(appProgram, path.join(bin, 'Palvoro'));
const home = path.join(dir, 'home');
const runtime = path.join(dir, 'runtime');
fs.mkdirSync(home, { mode: 0o755 });
fs.mkdirSync(runtime, { mode: 0o700 });
// The person's own Videos folder: the program's folder goes inside it.
const videos = path.join(home, 'Videos');
fs.mkdirSync(videos, { mode: 0o755 });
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
  PALVORO_ACCESS_LOG: path.join(dir, 'access.log'),
  // The agent's installation credential, as its setup gives it: the same
  // for every palvoro-mcp it starts, so the person is asked once.
  PALVORO_AGENT_TOKEN: crypto.randomBytes(32).toString('hex'),
};
const fingerprint = crypto.createHash('sha256').update(env.PALVORO_AGENT_TOKEN).digest('hex');
const accessLog = env.PALVORO_ACCESS_LOG;
delete env.PALVORO_AGENT_NO_LAUNCH;
delete env.PALVORO_AGENT_SOCKET;

// The test services' sound server with its test microphone: without it
// (ctest run outside scripts/test) the checks that need recorded sound skip
// with the reason.
const soundServer = (() => {
  const r = spawnSync('pactl', ['list', 'short', 'sources'], { env: process.env, encoding: 'utf8' });
  return r.status === 0 && /\bpalvoro_mic\b/.test(r.stdout);
})();
const noSound = 'no sound server with the test microphone (run under scripts/test)';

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
await until(() => fs.existsSync(demoLog) && fs.readFileSync(demoLog, 'utf8').includes('ready'), 60000, 'the demo window');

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

// The program's question to the person is a notice in its main window. It
// is found as a person's assistive tool finds it: by the frame's
// accessibility records (role, label, value, box in window points), which
// the program writes to PALVORO_ACCESS_LOG each frame.
function xdo(...args) {
  return execFileSync('xdotool', args, { env }).toString().trim();
}
function accessRecords() {
  let text = '';
  try {
    text = fs.readFileSync(accessLog, 'utf8');
  } catch {
    return [];
  }
  return text
    .split('\n')
    .filter(Boolean)
    .map((line) => {
      const [role, label, value, box] = line.split('\t');
      const [x, y, w, h] = (box || '').split(' ').map(Number);
      return { role, label, value, x, y, w, h };
    });
}
// The button `button` inside the notice whose title matches `title`.
function questionButton(title, button) {
  const records = accessRecords();
  const notice = records.find((r) => r.role === 'status' && title.test(r.label));
  if (!notice) return undefined;
  return records.find(
    (r) =>
      r.role === 'button' &&
      r.label === button &&
      r.x >= notice.x &&
      r.y >= notice.y &&
      r.x + r.w <= notice.x + notice.w + 0.5 &&
      r.y + r.h <= notice.y + notice.h + 0.5,
  );
}
function windowsOf(pids) {
  const ids = [];
  for (const pid of pids) {
    try {
      ids.push(...xdo('search', '--onlyvisible', '--pid', String(pid)).split('\n').filter(Boolean));
    } catch {}
  }
  return ids;
}
function mainWindow() {
  let best;
  for (const id of windowsOf(programPids())) {
    let v;
    try {
      v = Object.fromEntries(xdo('getwindowgeometry', '--shell', id).split('\n').map((l) => l.split('=')));
    } catch {
      continue;
    }
    const w = Number(v.WIDTH);
    if (w >= 400 && (!best || w * Number(v.HEIGHT) > best.w * best.h)) best = { id, w, h: Number(v.HEIGHT) };
  }
  return best;
}
// A picture of the screen, for looking at a run by hand.
function shot(label) {
  const file = path.join(process.env.PV_ROAD_SHOTS, `${label}.png`);
  execFileSync('ffmpeg', ['-loglevel', 'error', '-y', '-f', 'x11grab', '-video_size', '1280x720', '-i', env.DISPLAY, '-frames:v', '1', file]);
}
// The windows of the stacking order, bottom first.
function stacking() {
  const out = execFileSync('xprop', ['-root', '_NET_CLIENT_LIST_STACKING'], { env }).toString();
  return (out.split('#')[1] || '').split(',').map((id) => parseInt(id.trim(), 16)).filter((n) => n > 0);
}
// Brings `own` up as a person would (the window manager may keep a window
// that asks for attention below the one in use) and waits until none of
// the windows `others` is above it.
async function onTop(own, others, what) {
  assert.ok(own.length > 0, `${what} is on screen`);
  for (const id of own) {
    try {
      xdo('windowactivate', '--sync', String(id));
    } catch {}
    try {
      xdo('windowraise', String(id));
    } catch {}
  }
  await until(
    () => {
      const order = stacking();
      const top = Math.max(...own.map((id) => order.indexOf(id)));
      return top >= 0 && others.every((id) => own.includes(id) || order.indexOf(id) < top);
    },
    60000,
    `${what} to come to the top`,
  );
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
let questions = 0;
// Answers the question `pending` brings up with `button`: waits for the
// notice's record, then for its box to stand still (the notice slides in),
// and clicks the middle of the button. Clicks again only if the call has not
// answered a while later. Returns the time of the first click.
async function answerQuestion(pending, title, button, label) {
  let answeredAt;
  pending.then(
    () => (answeredAt = Date.now()),
    () => (answeredAt = Date.now()),
  );
  let firstClick;
  const deadline = Date.now() + 90000;
  while (answeredAt === undefined && Date.now() < deadline) {
    const b = questionButton(title, button);
    const w = b && mainWindow();
    if (!b || !w) {
      await sleep(50);
      continue;
    }
    await sleep(150);
    const again = questionButton(title, button);
    if (answeredAt !== undefined) break;
    if (!again || again.x !== b.x || again.y !== b.y) continue;
    // The question's window asks for attention; a person brings it up.
    await onTop([Number(w.id)], windowsOf([demo.pid]).map(Number), 'the question');
    const x = Math.round(b.x + b.w / 2);
    const y = Math.round(b.y + b.h / 2);
    // A window larger than the screen (the editor's) can hold the notice
    // off screen: a person moves and sizes it onto the screen first.
    const at = Object.fromEntries(xdo('getwindowgeometry', '--shell', w.id).split('\n').map((l) => l.split('=')));
    const [screenW, screenH] = xdo('getdisplaygeometry').split(' ').map(Number);
    if (Number(at.X) + x >= screenW || Number(at.Y) + y >= screenH) {
      console.log(`# ${label}: the question is off screen at ${x},${y}; the window goes onto the screen`);
      xdo('windowsize', w.id, String(screenW), String(screenH - 40));
      xdo('windowmove', w.id, '0', '0');
      await sleep(300);
      continue;
    }
    console.log(`# ${label}: "${button}" at ${x},${y} of window ${w.id}`);
    if (process.env.PV_ROAD_SHOTS) shot(label);
    xdo('mousemove', '--window', w.id, String(x), String(y), 'click', '1');
    if (firstClick === undefined) firstClick = Date.now();
    // A click taken answers within a frame or two; a lost one is repeated.
    for (let t = 0; t < 40 && answeredAt === undefined; t++) await sleep(50);
  }
  await pending.catch(() => {});
  assert.ok(firstClick !== undefined, `${label} answered without asking the person`);
  assert.ok(answeredAt >= firstClick, `${label} answered before the click`);
  questions++;
  return firstClick;
}

// 1. status: the first call starts the program and asks the person.
let statusReply;
await check('status starts the program, asks the person, and answers after Allow', async () => {
  const t0 = Date.now();
  const pending = call('status');
  await answerQuestion(pending, /^Allow .* to use Palvoro\?$/, 'Allow', 'status');
  statusReply = await pending;
  timed('launch of Palvoro and its first answer', t0);
  ok(statusReply, 'status');
});
if (!statusReply || statusReply.isError) {
  console.log('the program never answered: the rest of the road cannot run');
}

// Silent connections of the same user keep no agent out: twenty that never
// send a line (more than the calls that may be in progress at once), then a
// call, which is answered; the program closes the silent ones soon after.
await check('twenty silent connections to the agent socket keep no call out and are closed', async () => {
  if (!statusReply || statusReply.isError) throw new Missing('the program never answered');
  const name = fs.readdirSync(runtime).find((n) => n.startsWith('palvoro-agent-'));
  assert.ok(name, `no agent socket in ${fs.readdirSync(runtime).join(', ')}`);
  const silent = [];
  for (let i = 0; i < 20; i++) {
    const socket = net.createConnection(path.join(runtime, name));
    socket.on('error', () => {});
    silent.push({
      connected: new Promise((resolve, reject) => {
        socket.once('connect', resolve);
        socket.once('error', reject);
      }),
      closed: new Promise((resolve) => socket.once('close', resolve)),
      socket,
    });
  }
  await Promise.all(silent.map((s) => s.connected));
  ok(await call('status'), 'status beside twenty silent connections');
  const t0 = Date.now();
  let waited;
  const limit = new Promise((_, reject) => {
    waited = setTimeout(() => reject(new Error('the silent connections were still open after 60 s')), 60000);
  });
  try {
    await Promise.race([Promise.all(silent.map((s) => s.closed)), limit]);
  } finally {
    clearTimeout(waited);
    for (const s of silent) s.socket.destroy();
  }
  timed('the program closed the silent connections', t0);
});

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
  await answerQuestion(pending, /^Allow .* to record palvoro_demo_window\?$/, 'Allow', 'record_start');
  const r = await pending;
  timed('recording start', t0);
  ok(r, 'record_start');
  recording = true;
  // The sentence is played into the test microphone's feed.
  const speech = path.join(dir, 'speech.wav');
  execFileSync('espeak-ng', ['-v', 'en-us', '-s', '150', '-w', speech, 'Click the green button to save your work'], { env });
  spawn('paplay', ['--device=palvoro_mic_feed', speech], { env, stdio: 'ignore' });
});

// 4-5. drive the demo window.
async function demoOnTop() {
  await onTop(windowsOf([demo.pid]).map(Number), windowsOf(programPids()).map(Number), 'the demo window');
}
const buttons = [
  ['Open', 260, 245],
  ['Save', 640, 245],
  ['Share', 1020, 245],
];
// The demo window's button fills, which nothing else on screen uses.
const buttonColours = [
  [214, 32, 32],
  [24, 160, 48],
  [32, 64, 214],
];
const cueAt = [640, 245];
const typedAt = [640, 470];
await check('the pointer, clicks, a scroll and a cue reach the demo window', async () => {
  if (!recording) throw new Missing('nothing is recording');
  // The program's own window came up to ask the person and may cover the
  // demo's buttons: bring the demo window to the top, as a person would.
  await demoOnTop();
  ok(await call('move_pointer', { to: [demoTarget.x + 100, demoTarget.y + 100] }), 'move_pointer');
  for (const [, x, y] of buttons) ok(await call('click', { target: [demoTarget.x + x, demoTarget.y + y] }), 'click');
  ok(await call('scroll', { at: [demoTarget.x + 640, demoTarget.y + 400], dy: -3 }), 'scroll');
  ok(await call('cue', { target: [demoTarget.x + cueAt[0], demoTarget.y + cueAt[1]] }), 'cue');
  await until(() => (fs.readFileSync(demoLog, 'utf8').match(/^click /gm) || []).length >= 3, 60000, 'three clicks');
  const clicks = fs.readFileSync(demoLog, 'utf8').split('\n').filter((l) => l.startsWith('click '));
  assert.deepEqual(clicks, buttons.map(([n]) => `click ${n}`));
});
// A marker the agent names while it records reaches the recording with its
// name: a later edit finds it by that name.
let marked = false;
await check('record_marker names this moment of the take', async () => {
  if (!recording) throw new Missing('nothing is recording');
  const r = ok(await call('record_marker', { label: 'Intro' }), 'record_marker');
  assert.equal(data(r).label, 'Intro');
  marked = true;
});
// The demo window lists nothing on the accessibility bus: none of its
// fields can be told from a password field, so the window in front is the
// check, and the words reach its field.
await check('typing into the demo window reaches its field', async () => {
  if (!recording) throw new Missing('nothing is recording');
  ok(await call('type', { text: 'hello', into: [demoTarget.x + typedAt[0], demoTarget.y + typedAt[1]] }), 'type');
  await until(() => fs.readFileSync(demoLog, 'utf8').includes('text hello'), 30000, 'the typed words');
});

// 6. stop.
let project;
await check('record_stop makes the project and says what it trimmed', async () => {
  if (!recording) throw new Missing('nothing is recording');
  ok(await call('wait', { seconds: 1 }), 'wait');
  const t0 = Date.now();
  const r = ok(await call('record_stop'), 'record_stop');
  timed('recording stop', t0);
  project = data(r).path ?? data(r).project?.path;
  assert.ok(typeof project === 'string' && fs.existsSync(project), `no project in ${JSON.stringify(data(r))}`);
});

// The microphone's sound reached the recording. When the export later has
// no sound stream, this tells a recording that never heard the microphone
// (the sound server lost or moved the test microphone while it ran) from an
// export that dropped recorded sound.
await check('the recording holds the microphone\'s sound', async () => {
  if (!project) throw new Missing('no recording was made');
  if (!soundServer) throw new Missing(noSound);
  const doc = JSON.parse(fs.readFileSync(path.join(project, 'project.json'), 'utf8'));
  const folder = path.isAbsolute(doc.recording) ? doc.recording : path.join(project, doc.recording);
  const meta = JSON.parse(fs.readFileSync(path.join(folder, 'metadata.json'), 'utf8'));
  const tracks = (meta.sessions || []).flatMap((s) => s.audioTracks || []);
  const mic = tracks.filter((t) => t.kind === 'microphone');
  assert.ok(mic.length > 0, `no microphone track was recorded: ${JSON.stringify(tracks)}`);
  assert.ok(mic.some((t) => t.frames > t.filledFrames), `the microphone track holds only inserted silence: ${JSON.stringify(mic)}`);
});

await check('an edit names the marker the agent set while recording', async () => {
  if (!project || !marked) throw new Missing('no marker was set');
  const d = data(ok(await call('get_timeline'), 'get_timeline'));
  assert.ok((d.markers || []).some((m) => m.label === 'Intro'), `markers ${JSON.stringify(d.markers)}`);
  ok(
    await call('edit', { ops: [{ op: 'add_callout', from: { marker: 'Intro' }, text: 'Intro' }], dry_run: true }),
    'an edit at the marker',
  );
});

// The person's answers are kept: this agent may use the program and record
// app windows without being asked again.
function settingsFile() {
  const found = [];
  const walk = (d) => {
    for (const e of fs.readdirSync(d, { withFileTypes: true })) {
      const p = path.join(d, e.name);
      if (e.isDirectory()) walk(p);
      else if (e.name === 'settings.json') found.push(p);
    }
  };
  walk(home);
  assert.equal(found.length, 1, `settings files: ${found.join(', ')}`);
  return JSON.parse(fs.readFileSync(found[0], 'utf8'));
}
await check('settings.json keeps the Allow answers for the agent', async () => {
  if (!project) throw new Missing('no recording was made');
  const s = settingsFile();
  for (const key of ['allowedAgents', 'recordingAgents']) {
    assert.ok(Array.isArray(s[key]), `${key} in ${JSON.stringify(s).slice(0, 400)}`);
    assert.ok(
      s[key].some((a) => typeof a === 'string' && a.startsWith('road-test') && a.includes(fingerprint)),
      `${key}: ${JSON.stringify(s[key])}`,
    );
  }
});

// A whole display is asked about every time; Deny (closing the question)
// refuses the call and nothing records.
await check('recording the whole display asks again, and Deny refuses it with nothing recorded', async () => {
  if (!project) throw new Missing('no recording was made');
  const before = questions;
  const pending = call('record_start', { display: 'main', countdown: 1 });
  await answerQuestion(pending, /^Allow .* to record your whole screen\?$/, 'Dismiss', 'record_start display');
  assert.equal(questions, before + 1);
  failsWith(await pending, 'not_allowed');
  const st = data(ok(await call('status'), 'status'));
  assert.equal(st.recording, false);
});

// 7-11. read, edit, undo, redo.
let R;
let L;
let first;
let last;
async function timeline() {
  const d = data(ok(await call('get_timeline'), 'get_timeline'));
  last = d;
  return { revision: d.revision, length: d.duration ?? d.length };
}
// get_timeline places each click in the recorded window's pixels; the
// driven points were in global points. The recording takes the window with
// its frame, so the two differ by the frame's edge and by the recorded
// picture's size: the mapping is read from the first and the last button
// (left and right, along one row) and the text field (below), and every
// click must sit within a point of where it maps.
await check('get_timeline has the clicks at the driven points', async () => {
  if (!project) throw new Missing('no project was made');
  await timeline();
  first = last;
  const clicks = first.clicks || [];
  // The three buttons, the cue and the click into the text field.
  const driven = [...buttons.map(([, x, y]) => [x, y]), cueAt, typedAt];
  assert.equal(clicks.length, driven.length, JSON.stringify(clicks));
  const at = (i, axis) => clicks[i].point[axis];
  const sx = (at(2, 0) - at(0, 0)) / (driven[2][0] - driven[0][0]);
  const sy = (at(4, 1) - at(0, 1)) / (driven[4][1] - driven[0][1]);
  const ox = at(0, 0) - sx * driven[0][0];
  const oy = at(0, 1) - sy * driven[0][1];
  assert.ok(Math.abs(sx - 1) < 0.01 && Math.abs(sy - 1) < 0.01, `the recording is scaled ${sx} x ${sy}`);
  assert.ok(Math.abs(ox) <= 8 && oy >= -2 && oy <= 40, `the recording's origin is ${ox},${oy} from the window's`);
  clicks.forEach((c, i) => {
    const [x, y] = [ox + sx * driven[i][0], oy + sy * driven[i][1]];
    assert.ok(Math.abs(c.point[0] - x) <= 1 && Math.abs(c.point[1] - y) <= 1, `click ${i} at ${c.point}, mapped ${x},${y}`);
  });
});
const batch = (rev, dry) => ({
  ops: [
    { op: 'cut', from: 0.2, to: 0.7 },
    { op: 'add_zoom', from: { click: 1 }, to: { click: 1, offset: 1.5 } },
    { op: 'add_callout', from: { click: 2 }, text: 'Save your work' },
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
  assert.notEqual(undone.revision, edited.revision);
  ok(await call('redo'), 'redo');
  const redone = await timeline();
  assert.ok(Math.abs(redone.length - edited.length) < 0.05);
  assert.notEqual(redone.revision, undone.revision);
  assert.equal((last.zooms || []).length, (first.zooms || []).length + 1);
  edited = redone;
});

// An edit the agent was told is done is in project.json when it hears so:
// the program is killed right after the answer, before any autosave could
// run, and the file already holds the edit. The next call starts the
// program again, and the project reopens with it.
await check('an acknowledged edit is on disk when the program is killed right after the answer', async () => {
  if (!edited) throw new Missing('the edit did not apply');
  const pids = programPids();
  assert.ok(pids.length > 0, 'the program runs');
  const r = ok(await call('edit', { ops: [{ op: 'add_marker', at: 0.3, label: 'Kept' }] }), 'edit');
  for (const pid of pids) process.kill(pid, 'SIGKILL');
  assert.ok(!/isn't saved/.test(r.content?.[0]?.text ?? ''), r.content?.[0]?.text);
  const doc = JSON.parse(fs.readFileSync(path.join(project, 'project.json'), 'utf8'));
  assert.ok((doc.markers || []).some((m) => m.label === 'Kept'), `markers on disk: ${JSON.stringify(doc.markers)}`);
  await until(() => pids.every(ended), 60000, 'the killed program to go');
  ok(await call('open_project', { path: project }), 'open_project after the kill');
  const d = data(ok(await call('get_timeline'), 'get_timeline after the kill'));
  assert.ok((d.markers || []).some((m) => m.label === 'Kept'), `markers ${JSON.stringify(d.markers)}`);
  last = d;
});

// The command line reaches the same program over the same pipe: its
// `call … --json` answer carries the very data the SDK client read. It is
// another agent (the terminal), so the person allows it first.
await check('palvoro-mcp call get_timeline --json gives the data tools/call gave', async () => {
  if (!edited) throw new Missing('there is no edited project to read');
  let cliProcess;
  const cli = new Promise((resolve, reject) => {
    const p = (cliProcess = spawn(path.join(bin, 'palvoro-mcp'), ['call', 'get_timeline', '{}', '--json'], {
      env,
      stdio: ['ignore', 'pipe', 'inherit'],
    }));
    let out = '';
    p.stdout.on('data', (chunk) => (out += chunk));
    p.on('error', reject);
    p.on('close', (code) => resolve({ code, out }));
  });
  try {
    await answerQuestion(cli, /^Allow .* to use Palvoro\?$/, 'Allow', 'the command line');
  } finally {
    cliProcess.kill('SIGTERM');
  }
  const { code, out } = await cli;
  assert.equal(code, 0, out);
  const answer = JSON.parse(out);
  assert.equal(answer.ok, true, out.slice(0, 400));
  // The words under the clicks are read in the background and only ever
  // added, at any pace (a loaded machine reads one click in seconds): the
  // client's read after the command line's holds all it held, and may hold
  // words for clicks that had none yet.
  const after = data(ok(await call('get_timeline'), 'get_timeline after the command line'));
  const { clicks: cliClicks = [], ...cliRest } = answer.data;
  const { clicks: afterClicks = [], ...afterRest } = after;
  assert.deepEqual(cliRest, afterRest);
  assert.equal(cliClicks.length, afterClicks.length, 'the clicks the command line read');
  const placeOf = ({ index, at, point }) => ({ index, at, point });
  cliClicks.forEach((click, i) => {
    if ('on' in click) assert.deepEqual(click, afterClicks[i], `click ${i} lost or changed its words`);
    else assert.deepEqual(placeOf(click), placeOf(afterClicks[i]), `click ${i}`);
  });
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
  assert.equal(video[0].codec_name, 'h264');
  assert.equal(video[0].width, 1280);
  assert.equal(video[0].height, 720);
  assert.ok(Math.abs(Number(probe.format.duration) - edited.length) < 1 / 30 + 0.03);
  execFileSync('ffmpeg', ['-v', 'error', '-xerror', '-i', movie, '-f', 'null', '-']);
  if (!soundServer) throw new Missing(`${noSound}: the video is checked, the AAC stream is not`);
  assert.equal(audio.length, 1);
  assert.equal(audio[0].codec_name, 'aac');
});

// What the program keeps of the person (the screen video, metadata, cursors,
// clicked elements, settings, caches, the exported movie) is theirs alone:
// every folder of its own 0700, every file 0600, whatever the umask; the
// person's Videos and export folders keep their modes. Then the same as
// another user would find it: nothing of it can be listed or read.
await check('the recording, the project, the export, settings and caches are the owner\'s alone', async () => {
  if (!exported) throw new Missing('nothing was exported');
  const own = [
    path.join(home, '.local', 'share', 'Palvoro'),
    path.join(home, '.cache', 'Palvoro'),
    path.join(videos, 'Palvoro'),
  ];
  const files = [];
  const folders = [];
  const walk = (p) => {
    const st = fs.lstatSync(p);
    if (st.isDirectory()) {
      folders.push([p, st.mode & 0o777]);
      for (const name of fs.readdirSync(p)) walk(path.join(p, name));
    } else if (st.isFile()) {
      files.push([p, st.mode & 0o777]);
    }
  };
  for (const root of own) if (fs.existsSync(root)) walk(root);
  const names = new Set(files.map(([p]) => path.basename(p)));
  for (const name of ['settings.json', 'metadata.json', 'init.mp4', 'cursors.json', 'project.json'])
    assert.ok(names.has(name), `no ${name} among ${[...names].join(', ')}`);
  assert.ok(files.some(([p]) => /seg-\d+\.m4s$/.test(p)), 'no screen segment');
  files.push([movie, fs.statSync(movie).mode & 0o777]);
  const mode = (m) => '0' + m.toString(8);
  const open = [
    ...folders.filter(([, m]) => m !== 0o700).map(([p, m]) => `${p} ${mode(m)}`),
    ...files.filter(([, m]) => m !== 0o600).map(([p, m]) => `${p} ${mode(m)}`),
  ];
  assert.deepEqual(open, [], 'open to others');
  assert.equal(mode(fs.statSync(videos).mode & 0o777), '0755', 'the Videos folder keeps its mode');
  assert.equal(mode(fs.statSync(exportFolder).mode & 0o777), '0755', 'the export folder keeps its mode');

  if (typeof process.getuid !== 'function' || process.getuid() !== 0) {
    console.log('# skipped reading as another user: only root can become one (setpriv)');
    return;
  }
  // As nobody: every folder of ours and every file must refuse.
  const look = `
    const fs = require('node:fs');
    const [kind, ...paths] = process.argv.slice(1);
    const got = [];
    for (const p of paths) {
      try { kind === 'dir' ? fs.readdirSync(p) : fs.closeSync(fs.openSync(p, 'r')); got.push(p); } catch {}
    }
    process.stdout.write(JSON.stringify(got));`;
  for (const [kind, list] of [['dir', folders], ['file', files]]) {
    const r = spawnSync(
      'setpriv',
      ['--reuid=nobody', '--regid=nogroup', '--clear-groups', '--', process.execPath, '-e', look, kind, ...list.map(([p]) => p)],
      { encoding: 'utf8' },
    );
    assert.equal(r.status, 0, `setpriv: ${r.stderr}`);
    assert.deepEqual(JSON.parse(r.stdout), [], `another user could open these`);
  }
  // The check itself: as nobody, the person's own open folders can be listed.
  const control = spawnSync(
    'setpriv',
    ['--reuid=nobody', '--regid=nogroup', '--clear-groups', '--', process.execPath, '-e', look, 'dir', videos, exportFolder],
    { encoding: 'utf8' },
  );
  assert.deepEqual(JSON.parse(control.stdout), [videos, exportFolder]);
});

// The zoom, judged from the movie: at its middle the clicked button is
// drawn wider than where no zoom plays.
function frameAt(seconds) {
  return execFileSync(
    'ffmpeg',
    ['-v', 'error', '-ss', String(seconds), '-i', movie, '-frames:v', '1', '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'],
    { maxBuffer: 16 << 20 },
  );
}
// The longest run of pixels near `rgb` in any row of a 1280-wide picture;
// gaps of two pixels are bridged (compression).
function widestRun(rgb, [r, g, b], tolerance = 48) {
  const width = 1280;
  let best = 0;
  for (let y = 0; y * width * 3 < rgb.length; y++) {
    let run = 0;
    let gap = 0;
    for (let x = 0; x < width; x++) {
      const i = (y * width + x) * 3;
      const near = Math.abs(rgb[i] - r) <= tolerance && Math.abs(rgb[i + 1] - g) <= tolerance && Math.abs(rgb[i + 2] - b) <= tolerance;
      if (near) {
        run += 1 + gap;
        gap = 0;
        best = Math.max(best, run);
      } else if (run && gap < 2) gap++;
      else run = gap = 0;
    }
  }
  return best;
}
await check('the zoom draws the clicked button wider at its middle than before it', async () => {
  if (!exported) throw new Missing('nothing was exported');
  // The zoom the batch added: the one the recording did not have. Before
  // it is measured where no zoom plays (the recording's own zooms follow
  // the clicks), clear of every zoom's way in and out.
  const had = new Set((first.zooms || []).map((z) => z.id));
  const zooms = (last.zooms || []).filter((z) => !z.disabled && typeof z.start === 'number');
  const zoom = zooms.find((z) => !had.has(z.id)) || {};
  assert.ok(typeof zoom.start === 'number' && zoom.end > zoom.start, JSON.stringify(last.zooms));
  let plain;
  for (let t = 0; t < zoom.start && plain === undefined; t += 0.1)
    if (zooms.every((z) => t < z.start - 0.6 || t > z.end + 0.6)) plain = t;
  if (plain === undefined) throw new Missing(`no moment before the zoom is free of zooms: ${JSON.stringify(last.zooms)}`);
  // The zoom follows the clicks: at its middle it shows the button clicked
  // last before then.
  const middleAt = (zoom.start + zoom.end) / 2;
  const clicked = (last.clicks || []).filter((c) => c.index < buttons.length && c.at <= middleAt).at(-1);
  assert.ok(clicked, `no button was clicked before ${middleAt} s: ${JSON.stringify(last.clicks)}`);
  const colour = buttonColours[clicked.index];
  const before = widestRun(frameAt(plain), colour);
  const middle = widestRun(frameAt(middleAt), colour);
  assert.ok(before > 100, `the button is ${before} px wide at ${plain.toFixed(1)} s`);
  assert.ok(
    middle > before * 1.15,
    `${buttons[clicked.index][0]}: ${middle} px at the zoom's middle, ${before} px at ${plain.toFixed(1)} s; zooms ${JSON.stringify(last.zooms)}`,
  );
});

// The loudness of a sound file, 20 ms at a time.
function envelope(file) {
  const r = spawnSync('ffmpeg', ['-loglevel', 'error', '-i', file, '-map', '0:a', '-ac', '1', '-ar', '16000', '-f', 's16le', '-'], {
    maxBuffer: 1 << 28,
  });
  assert.equal(r.status, 0, r.stderr.toString().slice(-400));
  const samples = new Int16Array(r.stdout.buffer, r.stdout.byteOffset, Math.floor(r.stdout.length / 2));
  const out = [];
  for (let i = 0; i + 320 <= samples.length; i += 320) {
    let sum = 0;
    for (let j = i; j < i + 320; j++) sum += samples[j] * samples[j];
    out.push(Math.sqrt(sum / 320));
  }
  return out;
}
// How closely `part` follows `whole` where it fits best (Pearson's r).
function bestMatch(whole, part) {
  const n = part.length;
  const mean = (a, from) => a.slice(from, from + n).reduce((s, v) => s + v, 0) / n;
  const pm = mean(part, 0);
  let pv = 0;
  for (const v of part) pv += (v - pm) ** 2;
  let best = -1;
  for (let lag = 0; lag + n <= whole.length; lag++) {
    const wm = mean(whole, lag);
    let cov = 0;
    let wv = 0;
    for (let i = 0; i < n; i++) {
      cov += (whole[lag + i] - wm) * (part[i] - pm);
      wv += (whole[lag + i] - wm) ** 2;
    }
    if (wv > 0 && pv > 0) best = Math.max(best, cov / Math.sqrt(wv * pv));
  }
  return best;
}
await check('the export carries the spoken sentence', async () => {
  if (!exported) throw new Missing('nothing was exported');
  if (!soundServer) throw new Missing(noSound);
  const r = spawnSync('ffmpeg', ['-nostats', '-i', movie, '-map', '0:a', '-af', 'volumedetect', '-f', 'null', '-']);
  const max = /max_volume: (-?[0-9.]+) dB/.exec(r.stderr.toString());
  assert.ok(max, r.stderr.toString().slice(-400));
  assert.ok(Number(max[1]) > -30, `the sound peaks at ${max[1]} dB`);
  // The sentence itself, not just some sound: the rise and fall of its
  // syllables is found in the export's sound. Its first second is left out,
  // as the edit's cut may fall on it.
  const spoken = envelope(path.join(dir, 'speech.wav'));
  const match = bestMatch(envelope(movie), spoken.slice(50));
  console.log(`# the sentence's loudness matches the export's at r = ${match.toFixed(2)}`);
  assert.ok(match > 0.6, `the sentence is not found in the export's sound (r = ${match.toFixed(2)})`);
});

// Bad input: a client goes away in the middle of an export's wait. The SDK
// sends notifications/cancelled, palvoro-mcp asks the program to cancel the
// job, and nothing of the movie is left.
await check('a client leaving during an export\'s wait cancels the job and leaves no file', async () => {
  if (!exported) throw new Missing('the export does not run');
  const leaving = new Client({ name: 'road-test', version: '1.0.0' });
  const transport2 = new StdioClientTransport({ command: path.join(bin, 'palvoro-mcp'), args: [], env, stderr: 'inherit' });
  await leaving.connect(transport2);
  const gone = new Promise((resolve) => transport2._process.once('exit', resolve));
  const abort = new AbortController();
  const target = path.join(exportFolder, 'left.mp4');
  const pending = leaving
    .callTool({ name: 'export', arguments: { format: 'mp4', height: 720, path: target, wait: 300 } }, undefined, {
      signal: abort.signal,
      timeout: 600000,
    })
    .then(
      () => 'answered',
      () => 'cancelled',
    );
  const running = async () => {
    const st = data(ok(await client.callTool({ name: 'status', arguments: {} }), 'status'));
    return Array.isArray(st.jobs) && st.jobs.length > 0;
  };
  const t0 = Date.now();
  while (!(await running())) {
    assert.ok(Date.now() - t0 < 120000, 'the export never started');
    await sleep(100);
  }
  abort.abort();
  assert.equal(await pending, 'cancelled');
  await leaving.close();
  await gone;
  const t1 = Date.now();
  while (await running()) {
    assert.ok(Date.now() - t1 < 90000, 'the export kept running after its client left');
    await sleep(100);
  }
  const left = fs.readdirSync(exportFolder).filter((f) => f !== 'agent.mp4');
  assert.deepEqual(left, [], 'files left by the cancelled export');
});

// Every kind list_library names answers with its entries (voices and
// avatars ask the person's AI accounts, which this machine has none of: they
// answer why).
await check('list_library answers every kind it names', async () => {
  const kinds = ['presets', 'slide_templates', 'slide_themes', 'camera_layouts', 'camera_looks', 'zoom_levels',
    'callout_looks', 'transitions', 'sound_presets', 'music', 'backgrounds', 'export_presets'];
  for (const kind of kinds) {
    const r = await call('list_library', { kind });
    assert.equal(r.isError, false, `${kind}: ${JSON.stringify(r.content)}`);
    const d = data(r);
    const lists = Object.values(d).filter(Array.isArray);
    assert.ok(lists.length > 0, `${kind} has no list: ${JSON.stringify(d).slice(0, 300)}`);
    if (kind !== 'presets') assert.ok(lists.some((l) => l.length > 0), `${kind} lists nothing`);
  }
  const backgrounds = data(await call('list_library', { kind: 'backgrounds' })).backgrounds;
  assert.ok(backgrounds.some((b) => b.name === 'stage' && b.group === 'Wallpapers'), JSON.stringify(backgrounds.slice(0, 3)));
  for (const kind of ['voices', 'avatars']) {
    const r = await call('list_library', { kind });
    assert.ok(!/can't list/.test(r.content?.[0]?.text ?? ''), `${kind}: ${r.content?.[0]?.text}`);
  }
});

// status reads the person's AI choices as ai.json holds them.
await check('status reflects the AI voice chosen in ai.json', async () => {
  const file = path.join(home, '.local', 'share', 'Palvoro', 'ai.json');
  fs.mkdirSync(path.dirname(file), { recursive: true, mode: 0o700 });
  fs.writeFileSync(
    file,
    JSON.stringify({ voice: { voiceId: 'road-voice', name: 'Road' }, voiceModel: 'eleven_v4' }),
    { mode: 0o600 },
  );
  const ai = data(ok(await call('status'), 'status')).ai;
  assert.equal(ai.voice?.voice_id, 'road-voice', JSON.stringify(ai));
  assert.equal(ai.voice_model, 'eleven_v4');
  assert.equal(typeof ai.elevenlabs_key, 'boolean');
});

// This machine has no camera: asking the person to film themselves answers
// the failure instead of claiming the sheet is waiting for them.
await check('ask_for_camera with no camera answers the failure', async () => {
  if (!project) throw new Missing('no project was made');
  if (fs.existsSync('/dev/video0')) throw new Missing('this machine has a camera');
  const r = await call('ask_for_camera', {});
  failsWith(r, 'camera_failed');
  assert.match(r.content?.[0]?.text ?? '', /camera/);
  // Nothing is left open that holds up the next call.
  ok(await call('get_timeline'), 'get_timeline after the refusal');
  ok(await call('edit', { ops: [{ op: 'add_marker', at: 0.2 }], dry_run: true }), 'an edit after the refusal');
});

// A video becomes a project of its own, as the person's Import video makes
// one, and "new" a blank project; each reads back at once.
let blank;
await check('open_project of a video and of "new" make projects that get_timeline reads', async () => {
  if (!exported) throw new Missing('there is no video to open');
  const video = data(ok(await call('open_project', { path: movie }), 'open_project of the video'));
  const madeFromVideo = video.project?.path;
  assert.ok(typeof madeFromVideo === 'string' && madeFromVideo !== project, JSON.stringify(video));
  const t = data(ok(await call('get_timeline'), 'get_timeline of the video project'));
  const length = t.duration ?? t.length;
  assert.ok(Math.abs(length - edited.length) < 0.5, `the video project is ${length} s, the video ${edited.length} s`);
  const fresh = data(ok(await call('open_project', { path: 'new' }), 'open_project new'));
  blank = fresh.project?.path;
  assert.ok(typeof blank === 'string' && blank !== madeFromVideo, JSON.stringify(fresh));
  ok(await call('get_timeline'), 'get_timeline of the blank project');
});

// delete_project: a project the agent did not record stays, with how to ask.
await check('delete_project refuses a project the agent did not record', async () => {
  if (!blank) throw new Missing('no blank project was made');
  failsWith(await call('delete_project', { path: blank }), 'not_yours');
  assert.ok(fs.existsSync(blank), 'the blank project went');
});

// --- the end ------------------------------------------------------------------------
const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
await check('closing the client ends palvoro-mcp with 0', async () => {
  await client.close();
  const { code, signal } = await exited;
  assert.equal(signal, null);
  assert.equal(code, 0);
});

// How many screen segments (seg-N.m4s) under the Videos folder were written
// since `since` (ms).
function segmentsSince(since) {
  let n = 0;
  const walk = (d) => {
    for (const e of fs.readdirSync(d, { withFileTypes: true })) {
      const p = path.join(d, e.name);
      if (e.isDirectory()) walk(p);
      else if (/^seg-\d+\.m4s$/.test(e.name) && fs.statSync(p).mtimeMs >= since - 1000) n++;
    }
  };
  walk(videos);
  return n;
}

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
// A process has ended once it is gone, or a zombie none of whose threads
// still runs. Its command line goes first, and a zombie leader can keep
// threads that still hold the program's sockets open: a call would then
// connect to the dying program and lose its connection.
function ended(pid) {
  let status;
  try {
    status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  } catch {
    return true;
  }
  const state = /^State:\s+(\S)/m.exec(status)?.[1];
  const threads = Number(/^Threads:\s+(\d+)/m.exec(status)?.[1] ?? 1);
  return state === 'Z' && threads <= 1;
}
// SIGTERM, as a session's end sends it; the program saves and quits.
async function endProgram() {
  const pids = programPids();
  for (const pid of pids) {
    try {
      process.kill(pid, 'SIGTERM');
    } catch {}
  }
  await until(() => pids.every(ended), 90000, 'the program to quit');
}

// 13. After SIGTERM a new client starts the program again without asking
// (the Allow answer was kept) and the project reads back as it was left.
await check('after SIGTERM the project reopens as the last get_timeline read it', async () => {
  if (!edited) throw new Missing('the edit did not apply');
  const t0 = Date.now();
  await endProgram();
  timed('the program quitting on SIGTERM', t0);
  const again = new Client({ name: 'road-test', version: '1.0.0' });
  await again.connect(new StdioClientTransport({ command: path.join(bin, 'palvoro-mcp'), args: [], env, stderr: 'inherit' }));
  try {
    const t1 = Date.now();
    const opening = again.callTool({ name: 'open_project', arguments: { path: project } }, undefined, { timeout: 120000 });
    let settled = false;
    opening.then(
      () => (settled = true),
      () => (settled = true),
    );
    while (!settled) {
      assert.ok(!questionButton(/^Allow /, 'Allow'), 'the program asked again');
      await sleep(50);
    }
    ok(await opening, 'open_project');
    timed('the launch of Palvoro and open_project', t1);
    const d = data(ok(await again.callTool({ name: 'get_timeline', arguments: {} }), 'get_timeline'));
    assert.ok(Math.abs(d.length - last.length) < 0.01, `length ${d.length}, was ${last.length}`);
    // Clip ids are handed out afresh when a project is read; all else stays.
    const withoutIds = (clips) => (clips || []).map(({ id, ...rest }) => rest);
    assert.deepEqual(withoutIds(d.clips), withoutIds(last.clips), 'the clips changed on reopening');
    for (const key of ['zooms', 'callouts', 'markers'])
      assert.deepEqual(d[key], last[key], `${key} changed on reopening`);
    // The words under a click are read from the recorded picture in the
    // background and kept with the take: a click the last read had no words
    // for may have them now, but every click is there, at its time, and
    // words read before stay as they were.
    const clicksNow = d.clicks || [];
    const clicksThen = last.clicks || [];
    assert.equal(clicksNow.length, clicksThen.length, 'the clicks changed on reopening');
    clicksThen.forEach((then, i) => {
      const now = clicksNow[i];
      const { on: _onNow, point: _pointNow, ...restNow } = now;
      const { on: _onThen, point: _pointThen, ...restThen } = then;
      assert.deepEqual(restNow, restThen, `click ${i} changed on reopening`);
      if ('on' in then) assert.deepEqual([now.on, now.point], [then.on, then.point], `click ${i} lost its words`);
    });
  } finally {
    await again.close();
  }
});

// A part: record_start with part records a new take of the open project
// (with the sound the recording has), and record_stop puts it in the edit
// where part said, as one undo step, and says where it plays.
await check('record_start with part adds a take to the open project, and record_stop places it as one step', async () => {
  if (!edited) throw new Missing('the edit did not apply');
  const c = new Client({ name: 'road-test', version: '1.0.0' });
  await c.connect(new StdioClientTransport({ command: path.join(bin, 'palvoro-mcp'), args: [], env, stderr: 'inherit' }));
  try {
    const read = async (what) => data(ok(await c.callTool({ name: 'get_timeline', arguments: {} }), what));
    const before = await read('get_timeline before the part');
    const t0 = Date.now();
    const started = ok(
      await c.callTool(
        { name: 'record_start', arguments: { window: { app: 'palvoro_demo_window' }, part: 'end', countdown: 1 } },
        undefined,
        { timeout: 120000 },
      ),
      'record_start with part',
    );
    assert.match(started.content[0].text, /^Recording .* for a new part, at the end\. /);
    assert.equal(started.structuredContent.part, 'at the end');
    ok(await c.callTool({ name: 'wait', arguments: { seconds: 1.5 } }), 'wait');
    const stopped = ok(await c.callTool({ name: 'record_stop', arguments: {} }, undefined, { timeout: 200000 }), 'record_stop');
    timed('recording a part', t0);
    const text = stopped.content[0].text;
    assert.match(text, /^Recorded .+ of \u201c.+\u201d, at the end, playing [0-9.]+\u2013[0-9.]+ s: it's in the edit /, text);
    const { placed, where } = stopped.structuredContent.part;
    assert.equal(where, 'at the end');
    const after = await read('get_timeline after the part');
    const lengthOf = (d) => d.duration ?? d.length;
    assert.ok(Math.abs(placed.start - lengthOf(before)) < 0.05, `placed at ${placed.start} of ${lengthOf(before)} s`);
    assert.ok(Math.abs(lengthOf(after) - placed.end) < 0.05, `the edit is ${lengthOf(after)} s, the part ends at ${placed.end}`);
    assert.ok(placed.end - placed.start >= 1, `the part is ${placed.end - placed.start} s`);
    // One undo step takes the part out again.
    ok(await c.callTool({ name: 'undo', arguments: {} }), 'undo');
    assert.ok(Math.abs(lengthOf(await read('get_timeline after undo')) - lengthOf(before)) < 0.05, 'undo took the part out');
  } finally {
    await c.close();
  }
});

// Bad input: the program dies while record_start waits for its countdown.
// The call ends with the lost-connection text, and the next call starts the
// program again (the agent is still allowed, so nothing is asked).
await check('killing the program during record_start loses the call, and the next call starts it again', async () => {
  if (!recording) throw new Missing('nothing was recorded');
  const c = new Client({ name: 'road-test', version: '1.0.0' });
  await c.connect(new StdioClientTransport({ command: path.join(bin, 'palvoro-mcp'), args: [], env, stderr: 'inherit' }));
  try {
    // The program palvoro-mcp reaches: up from the reopening check, or started now.
    ok(await c.callTool({ name: 'status', arguments: {} }), 'status');
    const pids = programPids();
    assert.ok(pids.length > 0, 'the program runs');
    const pending = c.callTool(
      { name: 'record_start', arguments: { window: { app: 'palvoro_demo_window' }, countdown: 3 } },
      undefined,
      { timeout: 120000 },
    );
    // The agent's Allow was kept: recording a window asks nothing again.
    const asked = Date.now() + 1000;
    while (Date.now() < asked) {
      assert.ok(!questionButton(/^Allow .* to record /, 'Allow'), 'a later window recording asked the person again');
      await sleep(50);
    }
    for (const pid of pids) process.kill(pid, 'SIGKILL');
    const r = await pending;
    assert.equal(r.isError, true, JSON.stringify(r.content));
    assert.equal(r.structuredContent?.code, 'app_unreachable', JSON.stringify(r.content));
    assert.match(r.content?.[0]?.text ?? '', /^Lost the connection to Palvoro \(.*\)\. Is it still open\?$/);
    await until(() => pids.every(ended), 60000, 'the killed program to go');
    const t0 = Date.now();
    ok(await c.callTool({ name: 'status', arguments: {} }, undefined, { timeout: 120000 }), 'status after the kill');
    timed('the program started again after being killed', t0);
    assert.ok(programPids().length > 0, 'the program was started again');
  } finally {
    await c.close();
  }
});

// Bad input: the program dies while it records. The next call starts it
// again, which recovers the recording cut short: the segments finished
// before the kill come back as a project that opens and reads.
await check('killing the program mid-recording keeps the finished segments as a project that reads back', async () => {
  if (!recording) throw new Missing('nothing was recorded');
  const c = new Client({ name: 'road-test', version: '1.0.0' });
  await c.connect(new StdioClientTransport({ command: path.join(bin, 'palvoro-mcp'), args: [], env, stderr: 'inherit' }));
  try {
    ok(await c.callTool({ name: 'status', arguments: {} }, undefined, { timeout: 120000 }), 'status');
    const pids = programPids();
    assert.ok(pids.length > 0, 'the program runs');
    ok(
      await c.callTool(
        { name: 'record_start', arguments: { window: { app: 'palvoro_demo_window' }, countdown: 1 } },
        undefined,
        { timeout: 120000 },
      ),
      'record_start',
    );
    // Capture runs: once two one-second segments are finished (a third one
    // is being written), kill it.
    const recordedFrom = Date.now();
    await until(() => segmentsSince(recordedFrom) >= 3, 120000, 'three screen segments of the take');
    for (const pid of pids) process.kill(pid, 'SIGKILL');
    const recordedFor = (Date.now() - recordedFrom) / 1000;
    await until(() => pids.every(ended), 60000, 'the killed program to go');
    const t0 = Date.now();
    const after = data(ok(await c.callTool({ name: 'status', arguments: {} }, undefined, { timeout: 120000 }), 'status after the kill'));
    timed('the program started again and recovered the recording', t0);
    const recovered = after.recovered || [];
    assert.equal(recovered.length, 1, `recovered ${JSON.stringify(recovered)}`);
    assert.ok(recovered[0].takes >= 1, `recovered ${JSON.stringify(recovered[0])}`);
    ok(
      await c.callTool({ name: 'open_project', arguments: { path: recovered[0].path } }, undefined, { timeout: 120000 }),
      'open_project of the recovered recording',
    );
    const d = data(ok(await c.callTool({ name: 'get_timeline', arguments: {} }), 'get_timeline of the recovered project'));
    const length = d.duration ?? d.length;
    // The segment being written at the kill may be lost; the ones before it stay.
    assert.ok(length >= 1.5 && length <= recordedFor + 1, `recovered ${length} s of ${recordedFor} s recorded`);
  } finally {
    await c.close();
  }
});

// delete_project of the project the agent recorded moves it to the Trash.
await check('delete_project moves the project the agent recorded to the Trash', async () => {
  if (!project) throw new Missing('no project was made');
  const c = new Client({ name: 'road-test', version: '1.0.0' });
  await c.connect(new StdioClientTransport({ command: path.join(bin, 'palvoro-mcp'), args: [], env, stderr: 'inherit' }));
  try {
    const r = ok(await c.callTool({ name: 'delete_project', arguments: { path: project } }, undefined, { timeout: 120000 }), 'delete_project');
    assert.equal(r.structuredContent?.trashed ?? data(r).trashed, project);
    assert.ok(!fs.existsSync(project), 'the project is still there');
    const trash = path.join(home, '.local', 'share', 'Trash', 'files');
    assert.ok(fs.existsSync(trash) && fs.readdirSync(trash).some((n) => n.startsWith(path.basename(project, '.palvoro'))),
      `the Trash holds ${fs.existsSync(trash) ? fs.readdirSync(trash).join(', ') : 'nothing'}`);
    // It is gone from the agent's list too.
    failsWith(await c.callTool({ name: 'delete_project', arguments: { path: project } }), 'not_yours');
  } finally {
    await c.close();
  }
});

await endProgram().catch((e) => console.log(`# ${e.message}`));
demo.kill('SIGTERM');

timed('the whole road', started);
const failed = checks.filter(([, passed]) => !passed).length;
console.log(`${checks.length - failed} passed, ${failed} failed, ${skips.length} skipped`);
if (!failed && skips.length) {
  for (const s of skips) console.log(`skipped: ${s}`);
}
if (!failed) fs.rmSync(dir, { recursive: true, force: true, maxRetries: 5 });
else console.log(`kept ${dir}`);
process.exit(failed ? 1 : skips.length ? 77 : 0);
