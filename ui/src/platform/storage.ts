// Key-value storage seam over the page's local storage. Where the browser
// refuses storage (or there is none, as under Node), an in-memory store keeps
// the page working for the session instead of failing.

export interface KeyValueStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

export class MemoryStore implements KeyValueStore {
  private readonly items = new Map<string, string>();
  getItem(key: string): string | null {
    return this.items.has(key) ? (this.items.get(key) as string) : null;
  }
  setItem(key: string, value: string): void {
    this.items.set(key, value);
  }
  removeItem(key: string): void {
    this.items.delete(key);
  }
}

let override: KeyValueStore | null = null;
let fallback: KeyValueStore | null = null;

export function pageStorage(): KeyValueStore {
  if (override) return override;
  try {
    if (typeof localStorage !== "undefined" && localStorage) return localStorage;
  } catch {
    // Access denied by the browser's settings: use memory below.
  }
  fallback ??= new MemoryStore();
  return fallback;
}

export function setPageStorageForTesting(store: KeyValueStore | null): void {
  override = store;
}
