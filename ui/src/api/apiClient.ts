// JSON client for the vendor's service. A 401 or 403 from any endpoint ends
// the stored sign-in and raises "launcher-auth-expired" for the flow.

import { API_BASE_URL, LAUNCHER_TOKEN_KEY, LAUNCHER_USER_KEY } from "../config";
import { pageStorage, type KeyValueStore } from "../platform/storage";
import { pageTimers, type Timers } from "../platform/timers";
import { REQUEST_TIMEOUT_MS, withDeadline } from "./timedRequest";

export const AUTH_EXPIRED_EVENT = "launcher-auth-expired";

export interface ApiContext {
  baseUrl: string;
  fetch: typeof fetch;
  store: () => KeyValueStore;
  notifyAuthExpired: () => void;
  // The clock of the request deadline, and the deadline (REQUEST_TIMEOUT_MS
  // when left out).
  timers?: Timers;
  timeoutMs?: number;
}

export const defaultApiContext: ApiContext = {
  baseUrl: API_BASE_URL,
  fetch: (input, init) => fetch(input, init),
  store: pageStorage,
  notifyAuthExpired: () => {
    if (typeof window !== "undefined") window.dispatchEvent(new Event(AUTH_EXPIRED_EVENT));
  },
};

let activeContext: ApiContext = defaultApiContext;

export function setApiContextForTesting(context: ApiContext | null): void {
  activeContext = context ?? defaultApiContext;
}

export function apiContext(): ApiContext {
  return activeContext;
}

export interface ApiRequestOptions {
  method?: string;
  headers?: Record<string, string>;
  body?: BodyInit | null;
}

function hasHeader(headers: Record<string, string>, name: string): boolean {
  return Object.keys(headers).some((key) => key.toLowerCase() === name.toLowerCase());
}

async function errorBodyMessage(response: Response): Promise<string | undefined> {
  try {
    const body: unknown = await response.json();
    if (body && typeof body === "object" && "error" in body) {
      const error = (body as { error: unknown }).error;
      if (typeof error === "string" && error) return error;
    }
  } catch {
    // An unreadable body counts as empty.
  }
  return undefined;
}

export async function apiRequest<T = unknown>(path: string, options: ApiRequestOptions = {}): Promise<T> {
  const context = activeContext;
  try {
    const headers: Record<string, string> = { ...(options.headers ?? {}) };
    const isFormData = typeof FormData !== "undefined" && options.body instanceof FormData;
    if (!hasHeader(headers, "Content-Type") && !isFormData) headers["Content-Type"] = "application/json";
    const token = context.store().getItem(LAUNCHER_TOKEN_KEY);
    if (token) headers["Authorization"] = `Bearer ${token}`;

    return await withDeadline(context.timers ?? pageTimers, context.timeoutMs ?? REQUEST_TIMEOUT_MS, async (signal) => {
      const response = await context.fetch(`${context.baseUrl}${path}`, {
        method: options.method ?? "GET",
        headers,
        body: options.body ?? undefined,
        signal,
      });
      // Only the sign-in the request was made for ends: the user may have
      // signed out and in again while it was on its way.
      if ((response.status === 401 || response.status === 403) && context.store().getItem(LAUNCHER_TOKEN_KEY) === token) {
        context.store().removeItem(LAUNCHER_TOKEN_KEY);
        context.store().removeItem(LAUNCHER_USER_KEY);
        context.notifyAuthExpired();
      }
      if (!response.ok) {
        throw new Error((await errorBodyMessage(response)) ?? `HTTP error! status: ${response.status}`);
      }
      return (await response.json()) as T;
    });
  } catch (error) {
    console.error(`API Fetch Error [${path}]:`, error);
    throw error;
  }
}

export function postJson<T = unknown>(path: string, body: unknown): Promise<T> {
  return apiRequest<T>(path, { method: "POST", body: JSON.stringify(body) });
}

export function errorText(error: unknown): string {
  return error instanceof Error ? error.message : typeof error === "string" ? error : "";
}
