// Stored sign-in: the token and user record, written and removed together.

import { LAUNCHER_TOKEN_KEY, LAUNCHER_USER_KEY } from "../config";
import { apiContext, apiRequest } from "./apiClient";

export type UserRecord = Record<string, unknown>;

function decodeBase64Url(part: string): string {
  const base64 = part.replace(/-/g, "+").replace(/_/g, "/");
  const padded = base64 + "=".repeat((4 - (base64.length % 4)) % 4);
  const binary = atob(padded);
  const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
  return new TextDecoder("utf-8", { fatal: true }).decode(bytes);
}

export class AuthService {
  constructor(private readonly now: () => number = () => Date.now()) {}

  // Only the payload's exp is checked here; a token the page cannot read is
  // left to the server to judge.
  isTokenValidLocally(token: string | null | undefined): boolean {
    if (!token) return false;
    const parts = token.split(".");
    if (parts.length !== 3) return false;
    let payload: unknown;
    try {
      payload = JSON.parse(decodeBase64Url(parts[1]));
    } catch {
      return true;
    }
    if (payload && typeof payload === "object" && "exp" in payload) {
      const exp = Number((payload as { exp: unknown }).exp);
      if (!Number.isNaN(exp) && this.now() >= exp * 1000) return false;
    }
    return true;
  }

  getStoredToken(): string | null {
    return apiContext().store().getItem(LAUNCHER_TOKEN_KEY);
  }

  getStoredUser(): UserRecord | null {
    const text = apiContext().store().getItem(LAUNCHER_USER_KEY);
    if (!text) return null;
    try {
      const user: unknown = JSON.parse(text);
      return user && typeof user === "object" ? (user as UserRecord) : null;
    } catch {
      return null;
    }
  }

  storeAuth(token: string, user: UserRecord | null): void {
    const store = apiContext().store();
    store.setItem(LAUNCHER_TOKEN_KEY, token);
    store.setItem(LAUNCHER_USER_KEY, JSON.stringify(user ?? null));
  }

  clearAuth(): void {
    const store = apiContext().store();
    store.removeItem(LAUNCHER_TOKEN_KEY);
    store.removeItem(LAUNCHER_USER_KEY);
  }

  async verifyTokenWithServer(): Promise<UserRecord | null> {
    try {
      const response = await apiRequest<{ success?: boolean; user?: UserRecord }>("/auth/verify");
      return response && response.success === true && response.user ? response.user : null;
    } catch {
      return null;
    }
  }
}
