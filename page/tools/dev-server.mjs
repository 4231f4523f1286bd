// Preview mode: builds the page, rebuilds it on every change and serves it on
// 127.0.0.1 (port from PORT, default 5173). Open the printed address in a browser.
import { buildSettings, outputDir, watchPage } from './build.mjs';
import { contentSecurityPolicy, startStaticServer } from './static-server.mjs';

const settings = buildSettings();
const outDir = outputDir();
await watchPage({ outDir, settings });
const server = await startStaticServer(outDir, {
  port: Number(process.env.PORT || 5173),
  csp: contentSecurityPolicy(settings),
});
console.log(`Launcher page preview at ${server.url}/index.html (rebuilding on change; Ctrl+C stops)`);
