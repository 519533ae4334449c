// Replicated data of the companies: per-table stores of wire rows under server ids, the change feed
// with cursors "<epoch>:<seq>:<tag>", and the five replication operations shared by REST and the
// realtime socket. Operations throw HttpError (status plus {"message": CODE}) like the REST paths.
import { EventEmitter } from 'node:events';
import { randomBytes, randomUUID } from 'node:crypto';
import { fail } from './http.js';

const MAX_FEED_LIMIT = 100;
const MAX_PULL_LIMIT = 100;

function clone(value) {
  return JSON.parse(JSON.stringify(value));
}

function sameJson(a, b) {
  return JSON.stringify(a) === JSON.stringify(b);
}

function integer(value, member, { optional = false, nullable = false } = {}) {
  if (value === undefined && optional) return undefined;
  if (value === null && nullable) return null;
  const number = typeof value === 'string' && /^-?\d+$/.test(value) ? Number(value) : value;
  if (!Number.isSafeInteger(number)) throw fail(422, 'DATA_ERROR', [member]);
  return number;
}

function text(value, member) {
  if (typeof value !== 'string' || value === '') throw fail(422, 'DATA_ERROR', [member]);
  return value;
}

// Exact decimal texts: the stock figures are added as the devices count them, never as floats.
function decimalParts(value, member) {
  const written = typeof value === 'number' ? String(value) : value;
  if (typeof written !== 'string' || !/^-?\d+(\.\d+)?$/.test(written)) throw fail(422, 'DATA_ERROR', [member]);
  const negative = written.startsWith('-');
  const [whole, fraction = ''] = written.replace('-', '').split('.');
  return { digits: BigInt(whole + fraction) * (negative ? -1n : 1n), scale: fraction.length };
}

function addDecimals(a, b, member) {
  const x = decimalParts(a ?? '0', member);
  const y = decimalParts(b ?? '0', member);
  const scale = Math.max(x.scale, y.scale);
  const sum = x.digits * 10n ** BigInt(scale - x.scale) + y.digits * 10n ** BigInt(scale - y.scale);
  const negative = sum < 0n;
  let text = (negative ? -sum : sum).toString().padStart(scale + 1, '0');
  if (scale > 0) text = `${text.slice(0, -scale)}.${text.slice(-scale)}`.replace(/\.?0+$/, '');
  return negative && text !== '0' ? `-${text}` : text;
}

// A product's stock figures, which the products pushed never carry: the deltas move them.
const FIGURES = [['quantity', 'quantity_delta'], ['reserved_quantity', 'reserved_delta'], ['preview_quantity', 'preview_delta']];

// One company's replicated data. A reset gives a new epoch (the company's data_epoch) and a new tag,
// so that every cursor of its earlier life is recognised.
class CompanyStore {
  constructor(epoch) {
    this.epoch = epoch;
    this.tag = randomBytes(4).toString('hex');
    this.seq = 0;
    this.feed = [];
    this.tables = new Map();
    this.clientRefs = new Map();
    this.devices = new Map();
  }

  table(name) {
    let table = this.tables.get(name);
    if (!table) {
      table = { rows: new Map(), nextId: 1 };
      this.tables.set(name, table);
    }
    return table;
  }

  head() {
    return `${this.epoch}:${this.seq}:${this.tag}`;
  }

  record(table, id, op, row, origin) {
    this.seq += 1;
    this.feed.push({
      seq: this.seq, table, id, op, row: row ? clone(row) : null, origin: origin ?? null,
    });
  }
}

export class Replication extends EventEmitter {
  constructor(state) {
    super();
    this.state = state;
    this.stores = new Map();
    // Per company, the devices bound to it and the series each numbers its documents in.
    this.series = new Map();
    state.on('company-reset', (company) => {
      this.stores.set(company.id, new CompanyStore(company.data_epoch));
      // The devices start afresh too (a wiped device makes itself a new id): numbering restarts.
      this.series.delete(company.id);
      this.emit('reset', { company_id: company.id, epoch: company.data_epoch });
    });
  }

  clear() {
    this.stores.clear();
    this.series.clear();
  }

  // The series of document numbers of a device bound to the company: the first device gets the
  // plain series (""), the next ones "2", "3", ...; a device asking again keeps its own.
  deviceSeries(account, body) {
    const company = this.companyFor(account, body?.company_id);
    const deviceId = text(body.device_id, 'device_id');
    let devices = this.series.get(company.id);
    if (!devices) {
      devices = new Map();
      this.series.set(company.id, devices);
    }
    if (!devices.has(deviceId)) devices.set(deviceId, devices.size === 0 ? '' : String(devices.size + 1));
    return { device_id: deviceId, series_code: devices.get(deviceId) };
  }

  store(company) {
    let store = this.stores.get(company.id);
    if (!store || store.epoch !== company.data_epoch) {
      store = new CompanyStore(company.data_epoch ?? 1);
      this.stores.set(company.id, store);
    }
    return store;
  }

  // The company of a replication request, for a member of it.
  companyFor(account, companyId) {
    const id = integer(companyId, 'company_id');
    const company = this.state.company(id);
    if (!company || !this.state.membershipOf(id, account.sub)) throw fail(403, 'NOT_A_COMPANY_MEMBER');
    return company;
  }

  // Writes carry the epoch the device works in; an older one means the company was reset since.
  checkEpoch(store, epoch) {
    const given = integer(epoch, 'epoch', { optional: true, nullable: true });
    if (given !== undefined && given !== null && given !== store.epoch) throw fail(409, 'COMPANY_RESET');
  }

  noteDevice(store, account, deviceId) {
    if (deviceId === undefined || deviceId === null) return;
    const id = text(deviceId, 'device_id');
    store.devices.set(id, { device_id: id, user_id: account.sub, last_seen: new Date().toISOString() });
  }

  head(account, { company_id: companyId }) {
    return this.store(this.companyFor(account, companyId)).head();
  }

  changes(account, { company_id: companyId, after, limit }) {
    const store = this.store(this.companyFor(account, companyId));
    const size = Math.min(integer(limit ?? MAX_FEED_LIMIT, 'limit'), MAX_FEED_LIMIT);
    if (size <= 0) throw fail(422, 'DATA_ERROR', ['limit']);
    const parts = String(after ?? '').split(':');
    if (parts.length !== 3 || !/^\d+$/.test(parts[0]) || !/^\d+$/.test(parts[1]) || !parts[2]) {
      throw fail(422, 'DATA_ERROR', ['after']);
    }
    const [epoch, seq, tag] = [Number(parts[0]), Number(parts[1]), parts[2]];
    if (epoch !== store.epoch) return { changes: [], next: store.head(), has_more: false, wiped: true };
    // A cursor of another life of this feed, or beyond its head: start again from the head.
    if (tag !== store.tag || seq > store.seq) {
      return { changes: [], next: store.head(), has_more: false, reset: true };
    }
    // The feed holds every change of this life in order: change n is at index n - 1.
    const page = store.feed.slice(seq, seq + size);
    const last = page.length ? page[page.length - 1].seq : seq;
    return {
      changes: page.map((c) => ({
        table: c.table, id: c.id, op: c.op, row: c.row, origin: c.origin,
      })),
      next: `${store.epoch}:${last}:${store.tag}`,
      has_more: last < store.seq,
    };
  }

  pull(account, {
    company_id: companyId, table, after_id: afterId, limit,
  }) {
    const store = this.store(this.companyFor(account, companyId));
    const name = text(table, 'table');
    const after = integer(afterId ?? 0, 'after_id');
    const size = Math.min(integer(limit ?? 20, 'limit'), MAX_PULL_LIMIT);
    if (size <= 0) throw fail(422, 'DATA_ERROR', ['limit']);
    // Ids only grow and a Map keeps its first insertion order: the rows are in id order already.
    const rows = [];
    for (const row of store.table(name).rows.values()) {
      if (row.id <= after) continue;
      rows.push(row);
      if (rows.length === size) break;
    }
    return clone(rows);
  }

  // Stock deltas are added to their product's figures, each once (a repeated "client_ref" is the
  // same delta); the product's new figures go out on the feed.
  pushDeltas(company, store, body) {
    const deltas = store.table('stock_delta');
    const products = store.table('product');
    const moved = new Set();
    const results = body.rows.map((row, index) => {
      if (!row || typeof row !== 'object' || Array.isArray(row)) return { index, id: null, error: 'INVALID_ROW' };
      const ref = typeof row.client_ref === 'string' && row.client_ref ? `stock_delta\u0000${row.client_ref}` : null;
      if (ref && store.clientRefs.has(ref)) return { index, id: store.clientRefs.get(ref), error: null };
      const productId = Number(row.product_id);
      const product = Number.isSafeInteger(productId) ? products.rows.get(productId) : undefined;
      if (!product) return { index, id: null, error: 'PRODUCT_NOT_FOUND' };
      const figures = {};
      for (const [figure, delta] of FIGURES) figures[figure] = addDecimals(product[figure], row[delta], delta);
      Object.assign(product, figures);
      const id = deltas.nextId;
      deltas.nextId += 1;
      deltas.rows.set(id, { ...clone(row), id });
      if (ref) store.clientRefs.set(ref, id);
      moved.add(productId);
      return { index, id, error: null };
    });
    for (const id of moved) store.record('product', id, 'upsert', products.rows.get(id), body.device_id);
    if (moved.size) this.emit('changed', { company_id: company.id, table: 'product', latest_id: Math.max(...moved), origin: body.device_id ?? null });
    return results;
  }

  // One result per row: {index, id, error}. A repeated "client_ref" is the same row: it is never
  // created twice, and an unchanged repeat writes nothing.
  push(account, body) {
    const company = this.companyFor(account, body?.company_id);
    const store = this.store(company);
    const name = text(body.table, 'table');
    if (!Array.isArray(body.rows)) throw fail(422, 'DATA_ERROR', ['rows']);
    this.checkEpoch(store, body.epoch);
    this.noteDevice(store, account, body.device_id);
    if (name === 'stock_delta') return this.pushDeltas(company, store, body);
    const table = store.table(name);
    const changed = [];
    const results = body.rows.map((row, index) => {
      if (!row || typeof row !== 'object' || Array.isArray(row)) return { index, id: null, error: 'INVALID_ROW' };
      const ref = typeof row.client_ref === 'string' && row.client_ref ? `${name}\u0000${row.client_ref}` : null;
      let id;
      if (row.id !== undefined && row.id !== null) {
        id = Number(row.id);
        if (!Number.isSafeInteger(id) || !table.rows.has(id)) return { index, id: null, error: 'NOT_FOUND' };
      } else if (ref && store.clientRefs.has(ref) && table.rows.has(store.clientRefs.get(ref))) {
        id = store.clientRefs.get(ref);
      } else {
        id = table.nextId;
        table.nextId += 1;
      }
      const before = table.rows.get(id);
      const stored = { ...clone(row), id };
      // The figures are the deltas' to move: a product pushed keeps them (new ones start at 0).
      if (name === 'product') for (const [figure] of FIGURES) stored[figure] = before?.[figure] ?? '0';
      if (ref) store.clientRefs.set(ref, id);
      if (before && sameJson(before, stored)) return { index, id, error: null };
      table.rows.set(id, stored);
      store.record(name, id, 'upsert', stored, body.device_id);
      changed.push(id);
      return { index, id, error: null };
    });
    if (changed.length) this.emit('changed', { company_id: company.id, table: name, latest_id: Math.max(...changed), origin: body.device_id ?? null });
    return results;
  }

  delete(account, body) {
    const company = this.companyFor(account, body?.company_id);
    const store = this.store(company);
    const name = text(body.table, 'table');
    if (!Array.isArray(body.ids)) throw fail(422, 'DATA_ERROR', ['ids']);
    const ids = body.ids.map((id) => integer(id, 'ids'));
    this.checkEpoch(store, body.epoch);
    this.noteDevice(store, account, body.device_id);
    const table = store.table(name);
    const removed = ids.filter((id) => table.rows.delete(id));
    for (const id of removed) store.record(name, id, 'delete', null, body.device_id);
    if (removed.length) this.emit('changed', { company_id: company.id, table: name, latest_id: Math.max(...removed), origin: body.device_id ?? null });
    return { deleted: removed.length };
  }

  // For the tests: every company's stores as plain JSON.
  snapshot() {
    const companies = {};
    for (const [companyId, store] of this.stores) {
      const tables = {};
      for (const [name, table] of store.tables) tables[name] = [...table.rows.values()];
      companies[companyId] = {
        epoch: store.epoch, head: store.head(), tables, devices: [...store.devices.values()], feed: store.feed,
        series: Object.fromEntries(this.series.get(companyId) ?? []),
      };
    }
    return { companies };
  }

  // Everything a restart must keep (--data-file), and its restoration.
  dump() {
    const stores = [...this.stores].map(([companyId, store]) => [companyId, {
      epoch: store.epoch,
      tag: store.tag,
      seq: store.seq,
      feed: store.feed,
      tables: [...store.tables].map(([name, table]) => [name, { rows: [...table.rows], nextId: table.nextId }]),
      clientRefs: [...store.clientRefs],
      devices: [...store.devices],
    }]);
    return { stores, series: [...this.series].map(([companyId, devices]) => [companyId, [...devices]]) };
  }

  restore({ stores, series }) {
    this.clear();
    for (const [companyId, saved] of stores) {
      const store = new CompanyStore(saved.epoch);
      Object.assign(store, { tag: saved.tag, seq: saved.seq, feed: saved.feed });
      store.tables = new Map(saved.tables.map(([name, table]) => [name, { rows: new Map(table.rows), nextId: table.nextId }]));
      store.clientRefs = new Map(saved.clientRefs);
      store.devices = new Map(saved.devices);
      this.stores.set(companyId, store);
    }
    for (const [companyId, devices] of series) this.series.set(companyId, new Map(devices));
  }

  // For the tests: rows written as if another device had pushed them (feeds and pulls of many rows).
  seed(companyId, name, rows, origin = `seed-${randomUUID()}`) {
    const company = this.state.company(integer(companyId, 'company_id'));
    if (!company) throw fail(404, 'COMPANY_NOT_FOUND');
    const store = this.store(company);
    const table = store.table(text(name, 'table'));
    const ids = [];
    for (const row of rows) {
      const id = table.nextId;
      table.nextId += 1;
      const stored = { ...clone(row), id };
      table.rows.set(id, stored);
      store.record(name, id, 'upsert', stored, origin);
      ids.push(id);
    }
    if (ids.length) this.emit('changed', { company_id: company.id, table: name, latest_id: Math.max(...ids), origin });
    return ids;
  }
}
