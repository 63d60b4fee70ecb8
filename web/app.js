// Placeholder dashboard: shows the raw state view and re-reads it whenever
// the event stream announces a new revision.
"use strict";

async function refresh() {
  const status = document.getElementById("status");
  try {
    const response = await fetch("/api/state", { cache: "no-store" });
    const body = await response.json();
    if (!response.ok) {
      status.textContent = body.error || `HTTP ${response.status}`;
      return;
    }
    status.textContent = `revision ${body.revision}`;
    document.getElementById("state").textContent = JSON.stringify(body, null, 2);
  } catch (error) {
    status.textContent = String(error);
  }
}

document.addEventListener("DOMContentLoaded", () => {
  new EventSource("/api/events").onmessage = refresh;
  refresh();
});
