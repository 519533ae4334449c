// What a back end keeps across a restart, for tests that stop and start it again (--data-file): the
// accounts and companies, the replicated data, the provider's signing key, cookie keys, grants,
// sessions and tokens. Written when the peer stops, read when it starts; the accountant links,
// identity files and payment requests start afresh as before.
import { existsSync, readFileSync, renameSync, writeFileSync } from 'node:fs';

// The provider's storage (the get/set/delete with maxAge its memory adapter expects), kept as plain
// entries so that it can be written out. Grant members are Maps, written as lists of pairs.
export class ProviderStore {
  constructor(entries = []) {
    this.entries = new Map();
    for (const [key, { value, map, expiresAt }] of entries) {
      // A member that never expires is Infinity, which JSON writes as null.
      const members = map ? new Map(value.map(([k, at]) => [k, at ?? Infinity])) : value;
      this.entries.set(key, { value: members, expiresAt });
    }
  }

  get(key) {
    const entry = this.entries.get(key);
    if (!entry) return undefined;
    if (entry.expiresAt !== null && entry.expiresAt <= Date.now()) {
      this.entries.delete(key);
      return undefined;
    }
    return entry.value;
  }

  set(key, value, options) {
    const expiresAt = options?.maxAge ? Date.now() + options.maxAge : null;
    this.entries.set(key, { value, expiresAt });
  }

  delete(key) {
    this.entries.delete(key);
  }

  toJSON() {
    const now = Date.now();
    return [...this.entries]
      .filter(([, entry]) => entry.expiresAt === null || entry.expiresAt > now)
      .map(([key, { value, expiresAt }]) => (value instanceof Map
        ? [key, { value: [...value], map: true, expiresAt }]
        : [key, { value, expiresAt }]));
  }
}

export function loadData(path) {
  if (!path || !existsSync(path)) return null;
  return JSON.parse(readFileSync(path, 'utf8'));
}

// Written beside the file, then moved over it: a peer killed while writing leaves the last one.
export function saveData(path, data) {
  writeFileSync(`${path}.new`, JSON.stringify(data));
  renameSync(`${path}.new`, path);
}
