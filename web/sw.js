// The served page's files kept for watching offline: each request goes to the network
// first (so a new build is seen at once), and what came back is kept; without a
// network, the kept answer.
'use strict';
const store = 'retrace-page';
const files = ['./', 'index.html', 'page.css', 'picture.js', 'page.js', 'controls.js', 'xray.js', 'seek.js',
               'retrace.js', 'retrace.wasm', 'manifest.webmanifest', 'icon.svg'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(store).then((cache) => cache.addAll(files)).then(() => self.skipWaiting()));
});
self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(store);
    const key = new URL(request.url);
    key.search = '';  // one copy of the page, whatever its address asks
    try {
      const answer = await fetch(request);
      if (answer.ok) await cache.put(key.href, answer.clone());
      return answer;
    } catch (e) {
      const kept = await cache.match(key.href);
      if (kept) return kept;
      throw e;
    }
  })());
});
