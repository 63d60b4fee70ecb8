// EDIDs for the browser tests, built here so that the tests need nothing
// outside the repository: a base block with a given identity and monitor
// name, optionally followed by a CTA-861 block (video modes by VIC and one
// detailed timing) and a DisplayID block, every block with its checksum.

const HEADER = [0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00];
// 1920 × 1080 at 60 Hz, 148.5 MHz: the common detailed timing descriptor.
const DTD_1080P = [0x02, 0x3a, 0x80, 0x18, 0x71, 0x38, 0x2d, 0x40, 0x58, 0x2c, 0x45, 0x00, 0x56, 0x50, 0x21, 0x00, 0x00, 0x1e];

function text13(text) {
  const out = [];
  for (const ch of text.slice(0, 13)) out.push(ch.charCodeAt(0) & 0x7f);
  if (out.length < 13) out.push(0x0a);
  while (out.length < 13) out.push(0x20);
  return out;
}

function seal(block) {
  let sum = 0;
  for (let i = 0; i < 127; i++) sum += block[i];
  block[127] = (256 - (sum % 256)) % 256;
  return block;
}

export function buildEdid({ vendor = "CVN", product = 0x2a01, serial = 4242, name = "CORVANE TEST", cta = true, displayId = false } = {}) {
  const base = new Uint8Array(128);
  base.set(HEADER, 0);
  const letters = [...vendor].map((c) => c.charCodeAt(0) - 64);
  const packed = (letters[0] << 10) | (letters[1] << 5) | letters[2];
  base.set([packed >> 8, packed & 0xff, product & 0xff, product >> 8], 8);
  base.set([serial & 0xff, (serial >> 8) & 0xff, (serial >> 16) & 0xff, (serial >>> 24) & 0xff], 12);
  base.set([12, 2024 - 1990, 1, 4], 16);
  base.set([0xa5, 60, 34, 120, 0x0a], 20);
  base.set([0xee, 0x91, 0xa3, 0x54, 0x4c, 0x99, 0x26, 0x0f, 0x50, 0x54], 25);
  for (let i = 38; i < 54; i++) base[i] = 0x01;
  base.set(DTD_1080P, 54);
  base.set([0, 0, 0, 0xfc, 0, ...text13(name)], 72);
  base.set([0, 0, 0, 0xfd, 0, 0x38, 0x4c, 0x1e, 0x53, 0x11, 0x00, 0x0a, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20], 90);
  base.set([0, 0, 0, 0xff, 0, ...text13(String(serial))], 108);
  const blocks = [base];
  if (cta) {
    const b = new Uint8Array(128);
    // Video data block: VIC 16 (native), 4 and 31; detailed timings start at 8.
    b.set([0x02, 0x03, 8, 0x70, (2 << 5) | 3, 0x80 | 16, 4, 31], 0);
    b.set(DTD_1080P, 8);
    blocks.push(b);
  }
  if (displayId) {
    const b = new Uint8Array(128);
    b.set([0x70, 0x12, 0x00, 0x00, 0x00], 0);
    blocks.push(b);
  }
  base[126] = blocks.length - 1;
  const out = new Uint8Array(128 * blocks.length);
  blocks.forEach((b, i) => out.set(seal(b), i * 128));
  return out;
}

export const toHex = (bytes) => Buffer.from(bytes).toString("hex");
