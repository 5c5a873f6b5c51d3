// The status page. It draws everything from /status.json with textContent (never as markup),
// on load and every kStatusRefreshMs, and says when it last succeeded.
#include <string>

#include "views/status_page.h"

namespace vask::views {

// Builds the page text on the first call and returns the same string afterwards. In the browser,
// update() fetches the JSON and passes it to draw(), which empties both table bodies and fills
// them again, so rows do not pile up. The update count and time change only after draw() has
// returned; if the fetch, the parsing or the drawing throws, they keep their last values and the
// stale note appears until an update succeeds. update() is also called once directly, because
// setInterval first fires only after a full interval.
const std::string& StatusPageHtml() {
  // The script relies on the keys and shapes StatusJson produces, so a renamed key must change in
  // both places. The idle time in the heading comes from listeners[0], which makes the order of
  // the listeners matter; clients are matched to rows by port number instead. A null median leaves
  // its cell blank, while 12.5 is shown as 12.50. The raw string is split near its end to insert
  // the refresh time: 2000 gives "setInterval(update, 2000);".
  static const std::string page = R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>vask-gateway</title>
<style>
body { font-family: sans-serif; margin: 1.5em; }
table { border-collapse: collapse; }
th, td { border: 1px solid #bbb; padding: 0.2em 0.6em; text-align: left; }
td.n { text-align: right; }
pre { background: #f4f4f4; padding: 0.5em; max-height: 30em; overflow: auto; }
#stale { color: #a00; }
</style>
</head>
<body>
<h1>vask-gateway</h1>
<noscript>This page draws itself with JavaScript; the same data is at
<a href="/status.json">/status.json</a>.</noscript>
<p>Address <b id="address"></b> &middot; COM1 <b id="com1"></b> &middot; COM3 <b id="com3"></b>
&middot; port 10000 idle <span id="idle"></span> ms &middot; <span id="version"></span>, started
<span id="started"></span></p>
<table>
<thead><tr><th>Port</th><th>Listens on</th><th>State</th><th>Client</th><th>Since</th>
<th>Idle ms</th></tr></thead>
<tbody id="ports"></tbody>
</table>
<p></p>
<table>
<thead><tr><th>Slot</th><th>Module</th><th></th><th>Requests</th><th>Timeouts</th>
<th>Errors</th><th>Median ms</th></tr></thead>
<tbody id="slots"></tbody>
</table>
<h2>Log</h2>
<pre id="log"></pre>
<p><small>Updated <span id="updates" data-count="0">0</span> times, last at
<span id="updated">never</span> <span id="stale"></span></small></p>
<script>
"use strict";
function cell(row, text, numeric) {
  const td = row.insertCell();
  td.textContent = text;
  if (numeric) td.className = "n";
}
function counts(row, c) {
  cell(row, String(c.requests), true);
  cell(row, String(c.timeouts), true);
  cell(row, String(c.errors), true);
  cell(row, c.medianMs === null ? "" : c.medianMs.toFixed(2), true);
}
function draw(s) {
  document.getElementById("address").textContent = s.address;
  document.getElementById("com1").textContent = s.com1.state;
  document.getElementById("com3").textContent = s.com3.state;
  document.getElementById("idle").textContent = s.listeners[0].idleMs ?? "";
  document.getElementById("version").textContent = "vask-gateway " + s.version;
  document.getElementById("started").textContent = s.startTime;
  const ports = document.getElementById("ports");
  ports.replaceChildren();
  for (const listener of s.listeners) {
    const row = ports.insertRow();
    const client = s.clients.find(c => c.port === listener.port);
    cell(row, String(listener.port));
    cell(row, listener.address);
    cell(row, listener.state);
    cell(row, client ? client.address : "");
    cell(row, client ? client.since : "");
    cell(row, listener.idleMs === undefined || listener.idleMs === null ? "" : String(listener.idleMs), true);
  }
  const body = document.getElementById("slots");
  body.replaceChildren();
  for (const slot of s.slots) {
    const row = body.insertRow();
    cell(row, String(slot.slot));
    cell(row, slot.name);
    cell(row, slot.marker);
    counts(row, slot);
  }
  const com3 = body.insertRow();
  cell(com3, "COM3");
  cell(com3, "");
  cell(com3, "");
  counts(com3, s.com3Exchanges);
  document.getElementById("log").textContent = s.log.join("\n");
}
async function update() {
  const stale = document.getElementById("stale");
  try {
    const response = await fetch("/status.json", {cache: "no-store"});
    draw(await response.json());
    const updates = document.getElementById("updates");
    updates.dataset.count = String(Number(updates.dataset.count) + 1);
    updates.textContent = updates.dataset.count;
    document.getElementById("updated").textContent = new Date().toLocaleTimeString();
    stale.textContent = "";
  } catch (e) {
    stale.textContent = "(the gateway does not answer)";
  }
}
update();
setInterval(update, )html" + std::to_string(kStatusRefreshMs) +
                                  R"html();
</script>
</body>
</html>
)html";
  // StatusServer stores this string's data pointer and size, so it must stay unchanged after it is
  // built.
  return page;
}

}  // namespace vask::views
