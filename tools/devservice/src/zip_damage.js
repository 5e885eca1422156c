// Damages one entry of a zip archive in memory, for the "corrupt delta" switch: the archive keeps
// its size and structure, but the largest entry's data no longer matches its CRC, so extracting it
// fails (or, with an extractor that skips the CRC, the file no longer matches its manifest).

const EOCD_SIGNATURE = 0x06054b50;
const CENTRAL_SIGNATURE = 0x02014b50;
const LOCAL_SIGNATURE = 0x04034b50;

function findEndOfCentralDirectory(zip) {
  const earliest = Math.max(0, zip.length - 22 - 0xffff);
  for (let i = zip.length - 22; i >= earliest; i--) {
    if (zip.readUInt32LE(i) === EOCD_SIGNATURE) return i;
  }
  return -1;
}

// Returns { start, length } of the largest entry's stored data, or null when the archive cannot
// be read or holds no data.
export function largestEntryData(zip) {
  if (!Buffer.isBuffer(zip) || zip.length < 22) return null;
  const eocd = findEndOfCentralDirectory(zip);
  if (eocd < 0) return null;
  const count = zip.readUInt16LE(eocd + 10);
  let offset = zip.readUInt32LE(eocd + 16);
  let best = null;
  for (let i = 0; i < count; i++) {
    if (offset + 46 > zip.length || zip.readUInt32LE(offset) !== CENTRAL_SIGNATURE) return null;
    const compressedSize = zip.readUInt32LE(offset + 20);
    const nameLength = zip.readUInt16LE(offset + 28);
    const extraLength = zip.readUInt16LE(offset + 30);
    const commentLength = zip.readUInt16LE(offset + 32);
    const localOffset = zip.readUInt32LE(offset + 42);
    if (localOffset + 30 > zip.length || zip.readUInt32LE(localOffset) !== LOCAL_SIGNATURE) return null;
    const dataStart =
      localOffset + 30 + zip.readUInt16LE(localOffset + 26) + zip.readUInt16LE(localOffset + 28);
    if (compressedSize > 0 && dataStart + compressedSize <= zip.length) {
      if (!best || compressedSize > best.length) best = { start: dataStart, length: compressedSize };
    }
    offset += 46 + nameLength + extraLength + commentLength;
  }
  return best;
}

// A copy of the archive with one byte in the middle of its largest entry inverted, or null.
export function damageZip(zip) {
  const entry = largestEntryData(zip);
  if (!entry) return null;
  const damaged = Buffer.from(zip);
  const at = entry.start + Math.floor(entry.length / 2);
  damaged[at] ^= 0xff;
  return damaged;
}
