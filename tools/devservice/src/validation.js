// Shapes of account texts and of the digests the page sends instead of passwords.

const EMAIL = /^[^\s@]{1,64}@[^\s@]+\.[^\s@]{2,}$/;
// Digits with an optional leading "+", 6 to 15 of them (E.164 allows at most 15).
const PHONE = /^\+?[0-9]{6,15}$/;
const SHA256_HEX = /^[0-9a-fA-F]{64}$/;

export function isEmail(text) {
  return typeof text === "string" && text.length <= 254 && EMAIL.test(text);
}

export function isPhone(text) {
  return typeof text === "string" && PHONE.test(text);
}

export function isPasswordDigest(text) {
  return typeof text === "string" && SHA256_HEX.test(text);
}

// The channel an account text belongs to, or "" when it is neither an email nor a phone number.
export function channelOf(account) {
  if (isEmail(account)) return "email";
  if (isPhone(account)) return "phone";
  return "";
}

export function isNonEmptyString(value) {
  return typeof value === "string" && value.length > 0;
}
