// Realtime channels, file storage, the web service and CORS, each through the way the application
// reaches them.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { tmpdir } from 'node:os';
import { get } from 'node:http';
import { startHarness, type Client, type Harness } from './harness.ts';

let h: Harness;
let a: Awaited<ReturnType<Harness['shopOwner']>>;
let b: Awaited<ReturnType<Harness['shopOwner']>>;
const updates = join(tmpdir(), `halvorine-updates-${process.pid}`);
const dist = join(tmpdir(), `halvorine-dist-${process.pid}`);

before(async () => {
  mkdirSync(join(updates, 'downloads', 'windows'), { recursive: true });
  writeFileSync(join(updates, 'updates.json'), JSON.stringify({ version: '3.11.423' }));
  writeFileSync(
    join(updates, 'downloads', 'windows', 'latest.json'),
    JSON.stringify({ version: '3.11.423', url: 'x', updatedAt: '2026-12-01T00:00:00Z' }),
  );
  mkdirSync(join(dist, 'login'), { recursive: true });
  writeFileSync(join(dist, 'index.html'), '<p>app</p>');
  writeFileSync(join(dist, 'login', 'index.html'), '<p>login</p>');
  h = await startHarness({ HALVORINE_UPDATES_DIR: updates, HALVORINE_WEB_DIST: dist });
  a = await h.shopOwner();
  b = await h.shopOwner();
});
after(async () => {
  await h?.close();
  rmSync(updates, { recursive: true, force: true });
  rmSync(dist, { recursive: true, force: true });
});

type Change = { eventType: string; new: Record<string, unknown>; old: Record<string, unknown> };

function listen(c: Client, channel: string, table: string, filter: string): Promise<{ events: Change[]; stop: () => Promise<void> }> {
  const events: Change[] = [];
  return new Promise((resolve, reject) => {
    const ch = c
      .channel(channel)
      .on('postgres_changes', { event: '*', schema: 'pos', table, filter }, (p) => events.push(p as unknown as Change))
      .subscribe((status, err) => {
        if (status === 'SUBSCRIBED') resolve({ events, stop: async () => void (await c.removeChannel(ch)) });
        else if (status === 'CHANNEL_ERROR' || status === 'TIMED_OUT') reject(err ?? new Error(status));
      });
  });
}

async function until(check: () => boolean, ms = 3000): Promise<void> {
  const end = Date.now() + ms;
  while (!check() && Date.now() < end) await new Promise((r) => setTimeout(r, 25));
}

describe('realtime', () => {
  it('delivers inserts, updates and deletes to members and nothing to another shop', async () => {
    const member = await listen(a.client, `shop-transactions-${a.shopId}`, 'transactions', `shop_id=eq.${a.shopId}`);
    const outsider = await listen(b.client, 'spy', 'transactions', `shop_id=eq.${a.shopId}`);
    const id = randomUUID();
    await a.client.from('transactions').insert({ id, shop_id: a.shopId, type: 'sale', total_amount: 12.5, items: [{ id: 'x', qty: 1 }] });
    await a.client.from('transactions').update({ notes: 'gift' }).eq('id', id);
    await a.client.from('transactions').delete().eq('id', id);
    await until(() => member.events.length >= 3);
    assert.deepEqual(
      member.events.map((e) => e.eventType),
      ['INSERT', 'UPDATE', 'DELETE'],
    );
    const [ins, upd, del] = member.events;
    assert.deepEqual([ins.new.id, ins.new.total_amount, ins.new.items], [id, 12.5, [{ id: 'x', qty: 1 }]]);
    assert.deepEqual([upd.new.notes, upd.old.notes], ['gift', null]);
    assert.equal(del.old.id, id);
    await new Promise((r) => setTimeout(r, 200));
    assert.equal(outsider.events.length, 0);
    await member.stop();
    await outsider.stop();
  });

  it('delivers changes made by a procedure and honours the filter', async () => {
    const item = randomUUID();
    await a.client.from('inventory').insert({ id: item, shop_id: a.shopId, item_name: 'Cable', stock_level: 5 });
    const watch = await listen(a.client, 'inventory-watch', 'inventory', `id=eq.${item}`);
    await a.client.from('inventory').insert({ id: randomUUID(), shop_id: a.shopId, item_name: 'Other', stock_level: 1 });
    await a.client.rpc('adjust_inventory_stock', { p_id: item, p_shop_id: a.shopId, p_delta: -2 });
    await until(() => watch.events.length >= 1);
    await new Promise((r) => setTimeout(r, 100));
    assert.deepEqual(
      watch.events.map((e) => [e.eventType, e.new.stock_level]),
      [['UPDATE', 3]],
    );
    await watch.stop();
  });
});

describe('storage', () => {
  const png = () => new Blob([new Uint8Array([137, 80, 78, 71, 1, 2, 3])], { type: 'image/png' });

  it('uploads without overwriting, reads by the public address and removes', async () => {
    const item = randomUUID();
    await a.client.from('inventory').insert({ id: item, shop_id: a.shopId, item_name: 'Pictured' });
    const path = `${item}/${Date.now()}-abc.png`;
    const bucket = a.client.storage.from('inventory-photos');
    const up = await bucket.upload(path, png(), { cacheControl: '3600', upsert: false });
    assert.equal(up.error, null);
    assert.equal(up.data?.path, path);
    assert.match((await bucket.upload(path, png())).error?.message ?? '', /already exists/);
    const url = bucket.getPublicUrl(path).data.publicUrl;
    const res = await fetch(url);
    assert.deepEqual([res.status, res.headers.get('content-type')], [200, 'image/png']);
    assert.deepEqual([...new Uint8Array(await res.arrayBuffer())], [137, 80, 78, 71, 1, 2, 3]);
    assert.deepEqual((await b.client.storage.from('inventory-photos').remove([path])).data, []);
    assert.equal((await fetch(url)).status, 200);
    assert.equal((await bucket.remove([path])).data?.length, 1);
    assert.equal((await fetch(url)).status, 400);
  });

  it('refuses writes into another shop\u2019s records and unknown buckets', async () => {
    const repair = randomUUID();
    await a.client.from('repairs').insert({ id: repair, shop_id: a.shopId });
    for (const [bucket, path] of [
      ['inventory-photos', `${repair}/x.png`],
      ['shop-assets', `${a.shopId}/logo.png`],
      ['repair-photos', `${a.shopId}/${repair}/x.png`],
    ]) {
      const { error } = await b.client.storage.from(bucket).upload(path, png());
      assert.match(error?.message ?? '', /row-level security/, path);
    }
    assert.match((await a.client.storage.from('secrets').upload('a/b.png', png())).error?.message ?? '', /Bucket not found/);
    assert.ok((await a.client.storage.from('shop-assets').upload('../../etc/x.png', png())).error);
    assert.equal((await a.client.storage.from('shop-assets').upload(`logo/${Date.now()}.png`, png())).error, null);
  });

  it('keeps repair photos under their shop and serves them only by signed addresses to its members', async () => {
    const repair = randomUUID();
    await a.client.from('repairs').insert({ id: repair, shop_id: a.shopId });
    const bucket = a.client.storage.from('repair-photos');
    // A path must begin with the shop's id, even when its first folder is the shop's own repair.
    assert.match((await bucket.upload(`${repair}/first.png`, png())).error?.message ?? '', /row-level security/);
    const path = `${a.shopId}/${repair}/${Date.now()}-abc.png`;
    assert.equal((await bucket.upload(path, png(), { cacheControl: '3600', upsert: false })).error, null);

    const buckets = (await a.client.storage.listBuckets()).data ?? [];
    assert.equal(buckets.find((x) => x.id === 'repair-photos')?.public, false);
    assert.equal((await fetch(bucket.getPublicUrl(path).data.publicUrl)).status, 400);

    const signed = await bucket.createSignedUrl(path, 60);
    assert.equal(signed.error, null);
    const res = await fetch(signed.data!.signedUrl);
    assert.deepEqual([res.status, res.headers.get('content-type')], [200, 'image/png']);
    assert.deepEqual([...new Uint8Array(await res.arrayBuffer())], [137, 80, 78, 71, 1, 2, 3]);

    const many = await bucket.createSignedUrls([path, `${a.shopId}/${repair}/missing.png`], 60);
    assert.deepEqual(
      many.data?.map((x) => [x.path, Boolean(x.signedUrl), Boolean(x.error)]),
      [
        [path, true, false],
        [`${a.shopId}/${repair}/missing.png`, false, true],
      ],
    );
    assert.equal((await fetch(many.data![0].signedUrl!)).status, 200);

    // Another shop cannot sign, list or remove it; a token names only its own object and is no access token.
    assert.ok((await b.client.storage.from('repair-photos').createSignedUrl(path, 60)).error);
    assert.deepEqual((await b.client.storage.from('repair-photos').list(`${a.shopId}/${repair}`)).data, []);
    assert.deepEqual((await b.client.storage.from('repair-photos').remove([path])).data, []);
    const token = new URL(signed.data!.signedUrl).searchParams.get('token')!;
    const other = `${a.shopId}/${repair}/other.png`;
    assert.equal((await bucket.upload(other, png())).error, null);
    const base = signed.data!.signedUrl.slice(0, signed.data!.signedUrl.indexOf('/object/sign/'));
    assert.equal((await fetch(`${base}/object/sign/repair-photos/${other}?token=${token}`)).status, 400);
    assert.equal((await fetch(`${base}/object/sign/repair-photos/${path}`)).status, 400);
    const asAccess = await fetch(`${h.backend.backendUrl}/rest/v1/repairs?select=id`, {
      headers: { apikey: h.backend.anonKey, Authorization: `Bearer ${token}` },
    });
    assert.equal(asAccess.status, 401);
  });

  it('stores raster images only, each within the size bound', async () => {
    const bucket = a.client.storage.from('repair-photos');
    const folder = `${a.shopId}/${randomUUID()}`;
    const jpeg = new Blob([new Uint8Array([0xff, 0xd8, 0xff, 0xe0, 0])], { type: 'image/jpeg' });
    const webp = new Blob([new TextEncoder().encode('RIFF\0\0\0\0WEBPVP8 ')], { type: 'image/webp' });
    const gif = new Blob([new TextEncoder().encode('GIF89a\x01\x00')], { type: 'image/gif' });
    const svg = new Blob(['<svg xmlns="http://www.w3.org/2000/svg"><script>alert(1)</script></svg>'], { type: 'image/svg+xml' });
    const html = new Blob(['<html><script>alert(1)</script></html>'], { type: 'image/png' });
    const huge = new Blob([new Uint8Array([137, 80, 78, 71]), new Uint8Array(10 * 1024 * 1024)], { type: 'image/png' });
    const cases: [string, Blob, RegExp | null][] = [
      ['a.jpg', jpeg, null],
      ['a.webp', webp, null],
      ['a.gif', gif, null],
      ['a.svg', svg, /^This file is not a picture: only JPEG, PNG, GIF and WebP images can be stored\.$/],
      ['disguised.png', html, /^This file is not a picture: only JPEG, PNG, GIF and WebP images can be stored\.$/],
      ['huge.png', huge, /maximum allowed size/],
    ];
    for (const [name, blob, refusal] of cases) {
      const { error } = await bucket.upload(`${folder}/${name}`, blob);
      if (refusal) assert.match(error?.message ?? '', refusal, name);
      else assert.equal(error, null, name);
    }
  });
});

describe('web service', () => {
  async function call(path: string, body: unknown, token?: string): Promise<{ status: number; body: Record<string, unknown> }> {
    const res = await fetch(h.backend.webServiceUrl + path, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', ...(token ? { Authorization: `Bearer ${token}` } : {}) },
      body: JSON.stringify(body),
    });
    return { status: res.status, body: await res.json() };
  }
  const token = async (c: Client) => (await c.auth.getSession()).data.session!.access_token;

  it('answers the CRM paths as a service with no CRM behind it, never with a bare method error', async () => {
    const t = await token(a.client);
    const ask = async (method: string, path: string) => {
      const res = await fetch(h.backend.webServiceUrl + path, {
        method,
        headers: { Authorization: `Bearer ${t}`, 'Content-Type': 'application/json' },
        body: method === 'GET' || method === 'DELETE' ? undefined : JSON.stringify({ shop_id: a.shopId, workspace_id: 'w1' }),
      });
      return [res.status, await res.json()];
    };
    assert.deepEqual(await ask('GET', `/api/integrations/crm?shop_id=${a.shopId}`), [200, { linked: false }]);
    assert.deepEqual(await ask('GET', `/api/customers/crm?shop_id=${a.shopId}`), [200, { linked: false, crmCustomers: [], links: [] }]);
    for (const [method, path] of [
      ['POST', '/api/integrations/crm'],
      ['DELETE', `/api/integrations/crm?shop_id=${a.shopId}`],
      ['POST', '/api/integrations/crm/open'],
    ]) {
      const [status, body] = await ask(method, path);
      assert.equal(status, 503, `${method} ${path}`);
      assert.match(String((body as { error?: string }).error), /Halvorine CRM is not available on this installation/);
    }
  });

  it('refuses a missing token, another user, and a shop the caller is not a member of', async () => {
    const ta = await token(a.client);
    const tb = await token(b.client);
    const forged = await h.backend.tokens.sign({ sub: a.userId, role: 'authenticated' }, -5);
    const cases: [string, string, unknown, string | undefined, number][] = [
      ['no token', '/api/create-shop', { shopName: 'X', businessType: 'retail' }, undefined, 401],
      ['expired token', '/api/create-shop', { shopName: 'X', businessType: 'retail' }, forged, 401],
      ['garbage token', '/api/send-email', { to: 'x@example.com', subject: 's', html: 'h' }, 'not-a-token', 401],
      ['another user in the body', '/api/create-shop', { shopName: 'X', userId: b.userId, businessType: 'retail' }, ta, 403],
      ['e-mail for another shop', '/api/send-email', { to: 'x@example.com', subject: 's', html: 'h', shopId: a.shopId }, tb, 403],
      [
        'SMTP test for another shop',
        '/api/test-smtp',
        { shopId: a.shopId, host: 'smtp.example.com', port: 587, user: 'u', pass: 'p' },
        tb,
        403,
      ],
      ['mailbox of another shop', '/api/mailbox', { action: 'list', shopId: a.shopId, folder: 'inbox' }, tb, 403],
      [
        'an attachment that is not base64',
        '/api/send-email',
        { to: 'x@example.com', subject: 's', html: 'h', attachments: [{ filename: 't.pdf', content: '<script>' }] },
        ta,
        400,
      ],
      [
        'sender address not the shop\u2019s',
        '/api/send-email',
        { to: 'x@example.com', subject: 's', html: 'h', shopId: a.shopId, fromAddress: 'ceo@bank.example' },
        ta,
        403,
      ],
    ];
    for (const [name, path, body, t, status] of cases) {
      const r = await call(path, body, t);
      assert.equal(r.status, status, name);
      assert.equal(typeof r.body.error, 'string', name);
    }
    assert.equal((await h.sql(`select id from mail.outbox where kind = 'send_email'`)).length, 0);
  });

  it('creates a shop for the caller with membership and settings', async () => {
    const r = await call('/api/create-shop', { shopName: 'Corner Phones', businessType: 'phone_repair' }, await token(b.client));
    assert.equal(r.status, 200);
    const shop = r.body.shop as { id: string; name: string; shop_type: string };
    assert.deepEqual([shop.name, shop.shop_type], ['Corner Phones', 'phone_repair']);
    const member = await b.client.from('shop_members').select('role').eq('shop_id', shop.id).single();
    assert.deepEqual(member.data, { role: 'owner' });
    const settings = await b.client.from('shop_settings').select('shop_name').eq('shop_id', shop.id).single();
    assert.deepEqual(settings.data, { shop_name: 'Corner Phones' });
  });

  it('captures e-mail, tests SMTP against the fake only, and keeps the mailbox', async () => {
    const t = await token(a.client);
    const sent = await call(
      '/api/send-email',
      { to: 'cust@example.com', subject: 'Your receipt', html: '<p>Thanks</p>', purpose: 'receipt', shopId: a.shopId },
      t,
    );
    assert.equal(sent.status, 200);
    const [captured] = await h.sql(
      `select to_address, subject, purpose, shop_id::text as shop_id from mail.outbox where kind = 'send_email'`,
    );
    assert.deepEqual(captured, { to_address: 'cust@example.com', subject: 'Your receipt', purpose: 'receipt', shop_id: a.shopId });
    // A file goes into the captured message whole, its name without any folder.
    const pdf = Buffer.from('%PDF-1.3 ticket').toString('base64');
    const withFile = await call(
      '/api/send-email',
      {
        to: 'cust@example.com',
        subject: 'Your ticket',
        html: '<p>Attached</p>',
        shopId: a.shopId,
        attachments: [{ filename: '../../repair-T1.pdf', content: pdf, contentType: 'application/pdf' }],
      },
      t,
    );
    assert.equal(withFile.status, 200);
    const [file] = await h.sql(`select file_name from mail.outbox where id = $1::text::uuid`, [withFile.body.id]);
    const kept = JSON.parse(readFileSync(join(h.backend.outbox.folder, String(file.file_name)), 'utf8'));
    assert.deepEqual(kept.attachments, [{ filename: 'repair-T1.pdf', contentType: 'application/pdf', content: pdf }]);
    const fake = await call(
      '/api/test-smtp',
      { shopId: a.shopId, host: 'smtp.example.com', port: 587, user: 'u', pass: 'p', secure: false },
      t,
    );
    assert.deepEqual([fake.status, fake.body.verified], [200, true]);
    const real = await call('/api/test-smtp', { shopId: a.shopId, host: '127.0.0.1', port: 25, user: 'u', pass: 'p' }, t);
    assert.equal(real.status, 400);
    const saved = await call(
      '/api/mailbox',
      { action: 'save', shopId: a.shopId, folder: 'sent', subject: 'Copy', to: ['cust@example.com'], html: '<p>x</p>' },
      t,
    );
    const id = (saved.body.message as { id: string }).id;
    const listed = await call('/api/mailbox', { action: 'list', shopId: a.shopId, folder: 'sent' }, t);
    assert.deepEqual(
      (listed.body.messages as { id: string; source: string }[]).map((m) => [m.id, m.source]),
      [[id, 'stored']],
    );
    const unread = await call('/api/mailbox', { action: 'unreadCount', shopId: a.shopId }, t);
    assert.equal(unread.body.count, 0);
    const contact = await call('/api/contact', {
      name: 'Visitor <b>',
      email: 'v@example.com',
      category: 'Sales',
      subject: 'Price\r\nBcc: all@example.com',
      message: '<script>x</script>',
    });
    assert.equal(contact.status, 200);
    const [contactMail] = (await h.sql(`select subject, html from mail.outbox where kind = 'contact'`)) as {
      subject: string;
      html: string;
    }[];
    assert.equal(contactMail.subject, '[POS] [Sales] Price Bcc: all@example.com from Visitor <b>');
    assert.match(contactMail.html, /Visitor &lt;b&gt;.*&lt;script&gt;x&lt;\/script&gt;/);
  });

  it('sends and keeps only plain file names, checked content types and one-line header fields', async () => {
    const t = await token(a.client);
    const pdf = Buffer.from('%PDF-1.3 ticket').toString('base64');
    const file = (o: Record<string, unknown>) => ({ content: pdf, contentType: 'application/pdf', ...o });
    const kept = (filename: string, contentType = 'application/pdf') => ({ filename, contentType, content: pdf });
    // Each attachment as sent, and what both the sent message and the kept copy hold (null: refused).
    const cases: [string, unknown, unknown][] = [
      ['a path', file({ filename: '../../etc/passwd' }), kept('passwd')],
      ['a Windows path to a hidden file', file({ filename: 'C:\\Users\\me\\.ticket.pdf' }), kept('ticket.pdf')],
      ['two dots', file({ filename: '..' }), kept('attachment')],
      ['one dot', file({ filename: '.' }), kept('attachment')],
      ['no name', file({ filename: '' }), kept('attachment')],
      ['line breaks', file({ filename: 'a.pdf\r\nBcc: all@example.com' }), kept('a.pdfBcc: all@example.com')],
      ['a NUL', file({ filename: 'inv\u0000oice.pdf' }), kept('invoice.pdf')],
      [
        'a type with parameters',
        file({ filename: 't.pdf', contentType: 'application/pdf; name="t.pdf"' }),
        kept('t.pdf', 'application/pdf; name="t.pdf"'),
      ],
      ['no type', file({ filename: 't.bin', contentType: undefined }), kept('t.bin', 'application/octet-stream')],
      ['a script link beside the file', file({ filename: 't.pdf', url: 'javascript:alert(1)' }), kept('t.pdf')],
      ['a type with a line break', file({ filename: 't.pdf', contentType: 'text/html\r\nX-Evil: 1' }), null],
      ['a type that is no type', file({ filename: 't.pdf', contentType: 'pdf' }), null],
      ['a number as content', file({ filename: 't.pdf', content: 42 }), null],
      ['content that is not base64', file({ filename: 't.pdf', content: '<script>' }), null],
      ['not a file at all', 'javascript:alert(1)', null],
    ];
    for (const [name, attachment, expected] of cases) {
      const mail = { to: 'cust@example.com', subject: 'Ticket', html: '<p>x</p>', shopId: a.shopId, attachments: [attachment] };
      const sent = await call('/api/send-email', mail, t);
      const saved = await call('/api/mailbox', { ...mail, action: 'save', folder: 'sent', to: [mail.to] }, t);
      if (expected === null) {
        assert.deepEqual([sent.status, saved.status], [400, 400], name);
        continue;
      }
      assert.deepEqual([sent.status, saved.status], [200, 200], name);
      const [row] = await h.sql(`select file_name from mail.outbox where id = $1::text::uuid`, [sent.body.id]);
      const outgoing = JSON.parse(readFileSync(join(h.backend.outbox.folder, String(row.file_name)), 'utf8'));
      assert.deepEqual(outgoing.attachments, [expected], name);
      assert.deepEqual((saved.body.message as { attachments: unknown }).attachments, [expected], name);
    }
    // A kept copy of a sent message may list its files by name and type alone.
    const listed = await call(
      '/api/mailbox',
      { action: 'save', shopId: a.shopId, folder: 'sent', attachments: [{ filename: 'x.pdf', contentType: 'application/pdf' }] },
      t,
    );
    assert.deepEqual((listed.body.message as { attachments: unknown }).attachments, [
      { filename: 'x.pdf', contentType: 'application/pdf', content: '' },
    ]);

    const headers: [string, Record<string, unknown>, { subject: string; from_name: string | null }][] = [
      [
        'a subject with a header after it',
        { subject: 'Hi\r\nBcc: all@example.com' },
        { subject: 'Hi Bcc: all@example.com', from_name: null },
      ],
      [
        'a sender name with a header after it',
        { subject: 'Hi', fromName: 'Shop\nX-Evil: 1' },
        { subject: 'Hi', from_name: 'Shop X-Evil: 1' },
      ],
      ['tabs and NULs', { subject: '\tA\u0000B\u2028C', fromName: '\r\n' }, { subject: 'A B C', from_name: null }],
    ];
    for (const [name, fields, expected] of headers) {
      const sent = await call('/api/send-email', { to: 'cust@example.com', html: 'x', ...fields }, t);
      assert.equal(sent.status, 200, name);
      const [row] = await h.sql(`select subject, from_name from mail.outbox where id = $1::text::uuid`, [sent.body.id]);
      assert.deepEqual(row, expected, name);
      const saved = await call('/api/mailbox', { action: 'save', shopId: a.shopId, folder: 'sent', ...fields }, t);
      assert.equal((saved.body.message as { subject: string }).subject, expected.subject, name);
    }
    assert.equal((await call('/api/send-email', { to: 'cust@example.com', html: 'x', subject: '\r\n' }, t)).status, 400);
  });

  it('serves the update manifests from the updates folder and the application\u2019s pages', async () => {
    const pages: [string, number, string][] = [
      ['/login', 200, '<p>login</p>'],
      ['/login/', 200, '<p>login</p>'],
      ['/auth/verify?token=x&type=signup', 200, '<p>app</p>'],
      ['/downloads', 200, '<p>app</p>'],
      ['/missing.js', 404, ''],
      ['/..%2f..%2fetc%2fpasswd', 404, ''],
    ];
    for (const [path, status, body] of pages) {
      const r = await fetch(h.backend.webServiceUrl + path);
      assert.equal(r.status, status, path);
      if (body) assert.equal(await r.text(), body, path);
    }
    const m = await fetch(`${h.backend.webServiceUrl}/updates.json?t=1`);
    assert.deepEqual([m.status, await m.json()], [200, { version: '3.11.423' }]);
    const w = await fetch(`${h.backend.webServiceUrl}/downloads/windows/latest.json`);
    assert.equal((await w.json()).version, '3.11.423');
    // Sent as it stands (fetch would normalise the dots away): an escaped path out of the folder.
    const raw = await new Promise<number>((resolve, reject) => {
      get(`${h.backend.webServiceUrl}/downloads/..%2f..%2f..%2fetc%2fpasswd`, (r) => resolve(r.statusCode ?? 0)).on('error', reject);
    });
    assert.equal(raw, 404);
    assert.equal((await fetch(`${h.backend.webServiceUrl}/tauri-updates.json`)).status, 404);
  });
});

describe('CORS', () => {
  it('answers preflights from the desktop origin and exposes Content-Range', async () => {
    const pre = await fetch(`${h.backend.backendUrl}/rest/v1/inventory`, {
      method: 'OPTIONS',
      headers: {
        Origin: 'halvorine://localhost',
        'Access-Control-Request-Method': 'PATCH',
        'Access-Control-Request-Headers': 'authorization, apikey, prefer, x-upsert',
      },
    });
    assert.equal(pre.status, 204);
    assert.equal(pre.headers.get('access-control-allow-origin'), 'halvorine://localhost');
    for (const header of [
      'authorization',
      'apikey',
      'content-type',
      'prefer',
      'accept-profile',
      'content-profile',
      'x-client-info',
      'range',
      'x-upsert',
    ]) {
      assert.ok(pre.headers.get('access-control-allow-headers')?.includes(header), header);
    }
    const get = await fetch(`${h.backend.backendUrl}/rest/v1/inventory?select=id`, {
      headers: { Origin: 'halvorine://localhost', apikey: h.backend.anonKey },
    });
    assert.match(get.headers.get('access-control-expose-headers') ?? '', /Content-Range/);
    const stranger = await fetch(`${h.backend.webServiceUrl}/api/create-shop`, {
      method: 'OPTIONS',
      headers: { Origin: 'https://evil.example', 'Access-Control-Request-Method': 'POST' },
    });
    assert.equal(stranger.headers.get('access-control-allow-origin'), null);
  });
});
