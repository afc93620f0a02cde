// The stand-in card terminal as a till meets it: scripted answers over its socket and its HTTP
// relay, what it says about a payment afterwards, and how it puts itself into a shop's gateways.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import WebSocket from 'ws';
import { registerStandInGateway, STAND_IN_GATEWAY_NAME } from '../terminal/register.ts';
import { StandInTerminal, type Step } from '../terminal/standInTerminal.ts';
import { startHarness, type Harness } from './harness.ts';

const KEY = 'relay-key-for-tests';
let terminal: StandInTerminal;

before(async () => {
  terminal = await StandInTerminal.start({ key: KEY, delayMs: 5 });
});
after(() => terminal.stop());

let counter = 0;
function payment(serviceId: string, amount = 12.34, poi = terminal.terminalId) {
  return {
    MessageHeader: {
      MessageClass: 'Service',
      MessageCategory: 'Payment',
      MessageType: 'Request',
      ServiceID: serviceId,
      SaleID: 'POS001',
      POIID: poi,
    },
    PaymentRequest: {
      SaleData: { SaleTransactionID: { TransactionID: `pending-${serviceId}`, TimeStamp: new Date().toISOString() } },
      PaymentTransaction: { AmountsReq: { Currency: 'GBP', RequestedAmount: amount } },
    },
  };
}
const statusRequest = (ref: string) => ({
  MessageHeader: { MessageCategory: 'TransactionStatus', ServiceID: `status-${ref}`, POIID: terminal.terminalId },
  TransactionStatusRequest: { MessageReference: { MessageCategory: 'Payment', ServiceID: ref } },
});
const abortRequest = (ref: string) => ({
  MessageHeader: { MessageCategory: 'Abort', ServiceID: `abort-${ref}`, POIID: terminal.terminalId },
  AbortRequest: { MessageReference: { MessageCategory: 'Payment', ServiceID: ref } },
});

/** A till's socket: sends messages and hands over the answers, or null once the line drops. */
async function till(path = '/nexo', opts: { protocols?: string[]; headers?: Record<string, string> } = {}) {
  const ws = new WebSocket(`ws://${terminal.host}:${terminal.port}${path}`, opts.protocols ?? [], { headers: opts.headers });
  const inbox: (string | null)[] = [];
  const waiters: ((m: string | null) => void)[] = [];
  const push = (m: string | null) => (waiters.length ? waiters.shift()!(m) : inbox.push(m));
  ws.on('message', (d) => push(d.toString()));
  ws.on('close', () => push(null));
  await new Promise((ok, bad) => (ws.once('open', ok), ws.once('error', bad)));
  return {
    send: (m: unknown) => ws.send(JSON.stringify(m)),
    next: (ms = 2000) =>
      new Promise<string | null | 'nothing'>((ok) => {
        if (inbox.length) return ok(inbox.shift()!);
        const waiter = (m: string | null) => (clearTimeout(t), ok(m));
        const t = setTimeout(() => (waiters.splice(waiters.indexOf(waiter), 1), ok('nothing')), ms);
        waiters.push(waiter);
      }),
    close: () => ws.close(),
    protocol: ws.protocol,
  };
}

/** The subprotocols a page offers to carry the relay key. */
const keyProtocols = (key: string) => ['nexo', `bearer.${Buffer.from(key).toString('base64url')}`];
const relayTill = () => till('/relay', { protocols: keyProtocols(KEY) });

const relay = (path: string, init: RequestInit = {}, key: string | null = KEY) =>
  fetch(`${terminal.relayUrl}${path}`, {
    ...init,
    headers: { 'Content-Type': 'application/json', ...(key === null ? {} : { Authorization: `Bearer ${key}` }) },
  });

describe('over the socket', () => {
  const cases: { name: string; step: Step; answer: RegExp | null | 'nothing'; afterwards: RegExp }[] = [
    { name: 'approves', step: { outcome: 'approve' }, answer: /"result":"Success"/, afterwards: /"result":"Success"/ },
    {
      name: 'declines',
      step: { outcome: 'decline', errorDetail: 'Insufficient funds' },
      answer: /"Declined".*Insufficient funds/,
      afterwards: /"Declined"/,
    },
    { name: 'cancels', step: { outcome: 'cancel' }, answer: /"Cancelled"/, afterwards: /"Cancelled"/ },
    {
      name: 'fails',
      step: { outcome: 'error', errorDetail: 'Card reader fault' },
      answer: /"Failure".*Card reader fault/,
      afterwards: /"Failure"/,
    },
    {
      name: 'answers in XML',
      step: { outcome: 'approve', format: 'xml' },
      answer: /^<SaleToPOIResponse>.*<Result>Success<\/Result>/,
      afterwards: /"Success"/,
    },
    { name: 'stays silent and decides nothing', step: { delivery: 'silent' }, answer: 'nothing', afterwards: /still in progress/ },
    { name: 'approves but the answer is lost', step: { delivery: 'lose' }, answer: 'nothing', afterwards: /"Success"/ },
    { name: 'approves and drops the line', step: { delivery: 'drop' }, answer: null, afterwards: /"Success"/ },
  ];
  for (const c of cases) {
    test(`a scripted payment ${c.name}, and says so when asked afterwards`, async () => {
      const ref = `ref-${++counter}`;
      terminal.queue(c.step);
      const t = await till();
      t.send(payment(ref));
      const got = await t.next(c.answer === 'nothing' ? 150 : 2000);
      if (c.answer === null || c.answer === 'nothing') assert.equal(got, c.answer);
      else {
        assert.match(String(got), c.answer);
        assert.ok(String(got).includes(ref) && String(got).includes(terminal.terminalId), 'the answer names the payment and the terminal');
      }
      const again = got === null ? await till() : t;
      again.send(statusRequest(ref));
      const status = String(await again.next());
      assert.match(status, c.afterwards);
      assert.match(status, new RegExp(`"ServiceID":"status-${ref}"`), 'the status answer comes under the status request id');
      again.close();
    });
  }

  test('an abort cancels a waiting payment, unless the card was already taken', async () => {
    const t = await till();
    const [stopped, taken] = [`ref-${++counter}`, `ref-${++counter}`];
    terminal.queue({ delayMs: 60_000 }, { delayMs: 50, ignoreAbort: true });
    t.send(payment(stopped));
    t.send(payment(taken));
    t.send(abortRequest(stopped));
    t.send(abortRequest(taken));
    const answers = [String(await t.next()), String(await t.next())].sort();
    assert.ok(
      answers.some((a) => a.includes(stopped) && a.includes('"Cancelled"')),
      answers.join('\n'),
    );
    assert.ok(
      answers.some((a) => a.includes(taken) && a.includes('"Success"')),
      'the late approval still arrives',
    );
    t.close();
  });

  test('a payment for another terminal is refused and the same service id never takes a second card', async () => {
    const t = await till();
    t.send(payment(`ref-${++counter}`, 5, 'OTHER-TERMINAL'));
    assert.match(String(await t.next()), /Unknown terminal/);
    const ref = `ref-${++counter}`;
    t.send(payment(ref, 5));
    assert.match(String(await t.next()), /Success/);
    const before = terminal.payments.size;
    t.send(payment(ref, 5));
    assert.match(String(await t.next()), /Success/);
    assert.equal(terminal.payments.size, before, 'no second payment');
    t.close();
  });
});

describe('as a relay over its socket', () => {
  test('the key is wanted, in the Authorization header or in the offered subprotocols', async () => {
    const rows: [string, { protocols?: string[]; headers?: Record<string, string> }, boolean][] = [
      ['no key', {}, false],
      ['no key, only the protocol', { protocols: ['nexo'] }, false],
      ['a wrong key in the subprotocols', { protocols: keyProtocols('wrong-key') }, false],
      ['a wrong key in the header', { headers: { Authorization: 'Bearer wrong-key' } }, false],
      ['the key in the subprotocols', { protocols: keyProtocols(KEY) }, true],
      ['the key in the header', { headers: { Authorization: `Bearer ${KEY}` } }, true],
    ];
    for (const [name, opts, opens] of rows) {
      const opened = await till('/relay', opts).then(
        (t) => (t.close(), t.protocol),
        () => false,
      );
      assert.equal(opened !== false, opens, name);
      // The key's own subprotocol is never the one agreed on.
      if (opened !== false) assert.ok(opened === '' || opened === 'nexo', name);
    }
  });

  test('a till hears of, asks about and stops only the payments it sent', async () => {
    const [mine, theirs] = [await relayTill(), await relayTill()];
    const ref = `ref-${++counter}`;
    terminal.queue({ delayMs: 200 });
    mine.send(payment(ref));
    theirs.send(statusRequest(ref));
    assert.match(String(await theirs.next()), /No such payment/);
    theirs.send(abortRequest(ref));
    theirs.send(payment(ref));
    assert.match(String(await theirs.next()), /Service id already used/);
    const answer = String(await mine.next());
    assert.match(answer, /"result":"Success"/, 'the abort of another till did not stop it');
    assert.equal(await theirs.next(150), 'nothing', 'the other till heard nothing of it');
    mine.send(statusRequest(ref));
    assert.match(String(await mine.next()), /"Success"/);
    // The HTTP relay, with the key, still says what became of it (a till asks there after its socket dropped).
    assert.equal(((await (await relay(`/status/${ref}`)).json()) as Record<string, unknown>).status, 'approved');
    mine.close();
    theirs.close();
  });
});

describe('as a relay over HTTP', () => {
  test('the key is wanted in the Authorization header', async () => {
    for (const key of [null, 'wrong-key', `${KEY}x`]) {
      const res = await relay('/status/x', {}, key);
      assert.equal(res.status, 401, `key ${key}`);
    }
    assert.equal((await relay('/status/x')).status, 200);
    // A page of another origin may ask: the preflight is answered without the key, the call itself wants it.
    const preflight = await fetch(`${terminal.relayUrl}/status/x`, { method: 'OPTIONS' });
    assert.equal(preflight.status, 204);
    assert.match(preflight.headers.get('access-control-allow-headers') ?? '', /Authorization/);
  });

  test('a payment is answered in the reply, and its status afterwards', async () => {
    const ref = `ref-${++counter}`;
    terminal.queue({ outcome: 'decline' });
    const res = await relay('', { method: 'POST', body: JSON.stringify(payment(ref)) });
    const body = (await res.json()) as Record<string, unknown>;
    assert.equal(body.result, 'Declined');
    const status = (await (await relay(`/status/${ref}`)).json()) as Record<string, unknown>;
    assert.deepEqual([status.status, status.transactionReference], ['declined', ref]);
    const unknown = (await (await relay('/status/never-sent')).json()) as Record<string, unknown>;
    assert.equal(unknown.status, 'unknown');
  });
});

describe('in a shop', () => {
  let h: Harness;
  before(async () => {
    h = await startHarness();
  });
  after(() => h.close());

  test("puts itself into the shop owner's gateways once, and moves it to its new address", async () => {
    const { shopId, email, password, client } = await h.shopOwner();
    const reg = {
      backendUrl: h.backend.backendUrl,
      anonKey: h.backend.anonKey,
      email,
      password,
      host: '127.0.0.1',
      terminalId: 'STANDIN-01',
      relayKey: KEY,
    };
    const first = await registerStandInGateway({ ...reg, port: 4001, relayUrl: 'http://127.0.0.1:4001/relay' });
    const second = await registerStandInGateway({ ...reg, port: 4002, relayUrl: 'http://127.0.0.1:4002/relay' });
    assert.equal(first.shopId, shopId);
    assert.equal(second.gatewayId, first.gatewayId);
    const { data } = await client.from('payment_gateways').select('*').eq('shop_id', shopId);
    assert.equal(data?.length, 1);
    assert.equal(data?.[0].display_name, STAND_IN_GATEWAY_NAME);
    assert.equal(data?.[0].provider, 'worldpay_nexo');
    assert.deepEqual([data?.[0].config.terminalPort, data?.[0].config.useDirectConnection], [4002, true]);
  });
});
