// The page's size budget: its nine files together at most 400 KB. The sizes
// are printed so that growth shows in every run.
import { test } from "node:test";
import assert from "node:assert/strict";
import { statSync } from "node:fs";
import path from "node:path";
import { WEB_DIR, PAGE_FILES } from "./lib/harness.mjs";

test("the nine page files weigh at most 400 KB together", () => {
  const sizes = PAGE_FILES.map((name) => [name, statSync(path.join(WEB_DIR, name)).size]);
  const total = sizes.reduce((sum, [, size]) => sum + size, 0);
  console.log(`page files: ${total} bytes (${sizes.map(([n, s]) => `${n} ${s}`).join(", ")})`);
  assert.ok(total <= 400 * 1000, `${total} bytes`);
});
