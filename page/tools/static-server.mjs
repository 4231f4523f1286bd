// A small static file server on loopback that answers like the launcher's
// host does: the page files with their types and the same content policy.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import path from 'node:path';

const CONTENT_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.png': 'image/png',
  '.gif': 'image/gif',
};

export function contentSecurityPolicy({ VELMOR_SITE_URL, VELMOR_DATA_HOST }) {
  return [
    "default-src 'self'",
    `connect-src 'self' ${new URL(VELMOR_SITE_URL).origin} ${new URL(VELMOR_DATA_HOST).origin}`,
    "style-src 'self' 'unsafe-inline'",
    "script-src 'self'",
  ].join('; ');
}

/** Serves `root` on 127.0.0.1; resolves with its base URL and a close function. */
export function startStaticServer(root, { port = 0, csp } = {}) {
  const server = createServer(async (request, response) => {
    const pathname = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    const relative = pathname === '/' ? 'index.html' : path.normalize(pathname).replace(/^([/\\])+/, '');
    const file = path.join(root, relative);
    if (!file.startsWith(path.resolve(root) + path.sep)) {
      response.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      const headers = { 'Content-Type': CONTENT_TYPES[path.extname(file)] ?? 'application/octet-stream' };
      if (csp) headers['Content-Security-Policy'] = csp;
      headers['Cache-Control'] = 'no-store';
      response.writeHead(200, headers).end(body);
    } catch {
      response.writeHead(404, { 'Content-Type': 'text/plain' }).end('Not found');
    }
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      resolve({
        url: `http://127.0.0.1:${server.address().port}`,
        close: () => new Promise((done) => server.close(done)),
      });
    });
  });
}
