// Passwords never leave the page in clear: the service receives the
// lowercase hex SHA-256 of the password's UTF-8 bytes followed by the account.

export async function passwordDigest(password: string, account: string): Promise<string> {
  const bytes = new TextEncoder().encode(password + account);
  const digest = await crypto.subtle.digest("SHA-256", bytes);
  return Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, "0")).join("");
}
