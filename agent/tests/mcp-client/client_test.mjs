// Drives palvoro-mcp with the MCP TypeScript SDK client against a fake
// application that serves the agent pipe on a socket of this test.
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

const program = process.env.PALVORO_MCP_PROGRAM;
assert.ok(program, 'PALVORO_MCP_PROGRAM names the program under test');
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pv-mcp-sdk-'));
const socketPath = path.join(dir, 'agent.sock');
const home = path.join(dir, 'home');
fs.mkdirSync(home);

// The fake application: one Call line in, one Reply line out.
const seen = [];
const app = net.createServer((conn) => {
  let buffer = '';
  conn.on('data', (chunk) => {
    buffer += chunk.toString('utf8');
    let nl;
    while ((nl = buffer.indexOf('\n')) >= 0) {
      const call = JSON.parse(buffer.slice(0, nl));
      buffer = buffer.slice(nl + 1);
      seen.push(call);
      if (call.tool === 'presence') continue;
      let reply = { id: call.id, ok: true, text: 'ok' };
      if (call.tool === 'status') reply.text = 'Palvoro is open.';
      if (call.tool === 'export') reply = { id: call.id, ok: true, text: 'Exporting.', data: { job_id: 'job-1', state: 'running', kind: 'export' } };
      if (call.tool === 'job_status') reply = { id: call.id, ok: true, text: '', data: { job_id: 'job-1', state: 'running' } };
      if (call.tool === 'get_timeline') reply = { id: call.id, ok: true, text: '', data: { duration: 12.5 } };
      conn.write(JSON.stringify(reply) + '\n');
    }
  });
  conn.on('error', () => {});
});
await new Promise((resolve) => app.listen(socketPath, resolve));

// The SDK hands the child only a few variables: pass them all explicitly.
function transportFor(socket) {
  return new StdioClientTransport({
    command: program,
    args: [],
    env: { ...process.env, HOME: home, PALVORO_AGENT_SOCKET: socket, PALVORO_AGENT_NO_LAUNCH: '1' },
    stderr: 'inherit',
  });
}

async function connect(socket) {
  const transport = transportFor(socket);
  const client = new Client({ name: 'sdk-test', version: '1.0.0' });
  await client.connect(transport);
  return { client, transport };
}

const checks = [];
async function check(name, body) {
  try {
    await body();
    checks.push([name, true]);
    console.log(`ok - ${name}`);
  } catch (e) {
    checks.push([name, false]);
    console.log(`not ok - ${name}: ${e && e.stack ? e.stack : e}`);
  }
}

const { client, transport } = await connect(socketPath);

await check('server identity and version', async () => {
  assert.equal(client.getServerVersion().name, 'palvoro');
  assert.equal(client.getServerVersion().version, '0.3.3');
  assert.ok(client.getInstructions().startsWith('Palvoro is a screen recorder'));
  // In this desktop's words: no other system's keys or names.
  assert.ok(!/\bMac\b|\u2318/.test(client.getInstructions()), client.getInstructions());
});

await check('lists 52 tools with object input schemas', async () => {
  const { tools } = await client.listTools();
  assert.equal(tools.length, 52);
  for (const t of tools) assert.equal(t.inputSchema.type, 'object', t.name);
});

await check('bad arguments come back as an error result with its code', async () => {
  const r = await client.callTool({ name: 'seek', arguments: { no_such_field: 1 } });
  assert.equal(r.isError, true);
  assert.equal(r.structuredContent.code, 'invalid_arguments');
  assert.equal(r.structuredContent.tool, 'seek');
});

await check('a tool call reaches the application with the client name', async () => {
  const r = await client.callTool({ name: 'status', arguments: {} });
  assert.equal(r.isError, false);
  assert.equal(r.content[0].text, 'Palvoro is open.');
  const call = seen.find((c) => c.tool === 'status');
  assert.equal(call.agent.name, 'sdk-test');
  assert.equal(call.agent.credential.length, 64);
});

await check('resources list and read', async () => {
  const { resources } = await client.listResources();
  assert.deepEqual(resources.map((r) => r.uri), ['palvoro://guide', 'palvoro://reference/edit', 'palvoro://reference/slides', 'palvoro://project/timeline']);
  const guide = await client.readResource({ uri: 'palvoro://guide' });
  assert.ok(guide.contents[0].text.startsWith('# Making demos with Palvoro'));
  const timeline = await client.readResource({ uri: 'palvoro://project/timeline' });
  assert.equal(JSON.parse(timeline.contents[0].text).duration, 12.5);
});

await check('prompts list and get', async () => {
  const { prompts } = await client.listPrompts();
  assert.equal(prompts.length, 5);
  const p = await client.getPrompt({ name: 'record-bug', arguments: {} });
  assert.ok(p.messages[0].content.text.includes("the bug I describe next (ask me if I haven't)"));
});

await check('cancelling a waiting call cancels its job', async () => {
  const controller = new AbortController();
  const pending = client.callTool({ name: 'export', arguments: { format: 'mp4' } }, undefined, { signal: controller.signal });
  await new Promise((r) => setTimeout(r, 600));
  assert.ok(seen.some((c) => c.tool === 'job_status'), 'the server polls the job');
  controller.abort('test');
  await assert.rejects(pending);
  const deadline = Date.now() + 2000;
  while (!seen.some((c) => c.tool === 'cancel_job') && Date.now() < deadline) await new Promise((r) => setTimeout(r, 20));
  const cancel = seen.find((c) => c.tool === 'cancel_job');
  assert.ok(cancel, 'cancel_job was sent');
  assert.deepEqual(cancel.args, { job_id: 'job-1' });
});

await check('closing while a call waits ends the server with 0', async () => {
  const child = transport._process;
  assert.ok(child, 'the transport exposes its child');
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  client.callTool({ name: 'export', arguments: { format: 'mp4', wait: 60 } }).catch(() => {});
  await new Promise((r) => setTimeout(r, 300));
  const start = Date.now();
  await client.close();
  const { code, signal } = await exited;
  assert.equal(signal, null);
  assert.equal(code, 0);
  assert.ok(Date.now() - start < 4000, `exited after ${Date.now() - start} ms`);
});

await check('no application listening answers app_unreachable within a second', async () => {
  const other = await connect(path.join(dir, 'nobody.sock'));
  const start = Date.now();
  const r = await other.client.callTool({ name: 'status', arguments: {} });
  assert.ok(Date.now() - start < 1000);
  assert.equal(r.isError, true);
  assert.equal(r.structuredContent.code, 'app_unreachable');
  await other.client.close();
});

app.close();
fs.rmSync(dir, { recursive: true, force: true });
const failed = checks.filter(([, ok]) => !ok).length;
console.log(`${checks.length - failed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
