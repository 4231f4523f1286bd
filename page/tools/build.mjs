// Builds the page into the folder the host embeds: index.html, the bundled
// script and style sheet under assets/, and the images.
//
//   VELMOR_PAGE_OUT               output folder (default: page/dist)
//   VELMOR_SITE_URL               game web site origin
//   VELMOR_VERSION                the launcher's version, shown in the page's label
//   VELMOR_DATA_HOST              second origin of the host's connect policy
//   VELMOR_CREDENTIAL_PASSPHRASE  passphrase of stored character passwords
import { readFileSync, watch } from 'node:fs';
import { copyFile, mkdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import * as esbuild from 'esbuild';

export const PAGE_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

export const SCRIPT_ASSET = 'assets/index-CUw550MW.js';
export const STYLE_ASSET = 'assets/index-BpGMIdP9.css';
export const ICON_ASSET = 'assets/icon-4IjzYg0r.png';

const SETTING_NAMES = ['VELMOR_SITE_URL', 'VELMOR_VERSION', 'VELMOR_DATA_HOST', 'VELMOR_CREDENTIAL_PASSPHRASE'];

/**
 * The defaults of the build settings, read from the one place that sets them:
 * the cache variables at the top of the project's CMakeLists.txt.
 */
function cmakeDefaults() {
  const cmakeLists = readFileSync(path.join(PAGE_DIR, '..', 'CMakeLists.txt'), 'utf8');
  return Object.fromEntries(
    SETTING_NAMES.map((name) => {
      const found = cmakeLists.match(new RegExp(`set\\(${name} "([^"]*)" CACHE`));
      if (!found) throw new Error(`CMakeLists.txt sets no default for ${name}`);
      // A default may name a plain variable set above it, as in "${velmor_local_site_url}",
      // or the version of project().
      const value = found[1].replace(/\$\{(\w+)\}/g, (reference, variable) => {
        const plain =
          variable === 'PROJECT_VERSION'
            ? cmakeLists.match(/^project\(\w+ VERSION ([0-9.]+)/m)
            : cmakeLists.match(new RegExp(`set\\(${variable} "([^"]*)"\\)`));
        if (!plain) throw new Error(`CMakeLists.txt sets no value for ${variable}, named by ${name}`);
        return plain[1];
      });
      return [name, value];
    }),
  );
}

/** The build settings, each from the environment or its CMake default. */
export function buildSettings(env = process.env) {
  const defaults = cmakeDefaults();
  return Object.fromEntries(SETTING_NAMES.map((name) => [name, env[name] || defaults[name]]));
}

export function outputDir(env = process.env) {
  return path.resolve(env.VELMOR_PAGE_OUT || path.join(PAGE_DIR, 'dist'));
}

function esbuildOptions(outDir, settings) {
  const define = Object.fromEntries(
    Object.entries(settings).map(([name, value]) => [`process.env.${name}`, JSON.stringify(value)]),
  );
  return [
    {
      entryPoints: [path.join(PAGE_DIR, 'src/main.js')],
      outfile: path.join(outDir, SCRIPT_ASSET),
      bundle: true,
      format: 'esm',
      target: ['es2022'],
      minify: true,
      legalComments: 'none',
      define,
      logLevel: 'warning',
    },
    {
      entryPoints: [path.join(PAGE_DIR, 'src/styles.css')],
      outfile: path.join(outDir, STYLE_ASSET),
      bundle: true,
      minify: true,
      // Images are served beside the page under absolute paths, not inlined.
      external: ['/*'],
      logLevel: 'warning',
    },
  ];
}

/** The markup with the launcher's version in its label. */
export function pageMarkup(markup, version) {
  const placeholder = 'Launcher v@VELMOR_VERSION@';
  if (!markup.includes(placeholder)) throw new Error(`index.html has no "${placeholder}"`);
  return markup.replace(placeholder, `Launcher v${version}`);
}

export async function copyStaticFiles(outDir, settings) {
  await mkdir(path.join(outDir, 'assets'), { recursive: true });
  const markup = await readFile(path.join(PAGE_DIR, 'index.html'), 'utf8');
  await writeFile(path.join(outDir, 'index.html'), pageMarkup(markup, settings.VELMOR_VERSION));
  const copies = [
    ['public/icon.png', 'icon.png'],
    ['public/icon.png', ICON_ASSET],
    ['public/logo.png', 'logo.png'],
    ['public/background.gif', 'background.gif'],
  ];
  await Promise.all(copies.map(([from, to]) => copyFile(path.join(PAGE_DIR, from), path.join(outDir, to))));
}

export async function buildPage({ outDir = outputDir(), settings = buildSettings() } = {}) {
  await copyStaticFiles(outDir, settings);
  await Promise.all(esbuildOptions(outDir, settings).map((options) => esbuild.build(options)));
  return outDir;
}

/** Rebuilds on every source change; resolves with a function that stops watching. */
export async function watchPage({ outDir = outputDir(), settings = buildSettings() } = {}) {
  await copyStaticFiles(outDir, settings);
  const contexts = await Promise.all(esbuildOptions(outDir, settings).map((options) => esbuild.context(options)));
  await Promise.all(contexts.map((context) => context.watch()));
  const copyAgain = () => copyStaticFiles(outDir, settings).catch((error) => console.error('Copy failed:', error));
  const watchers = ['index.html', 'public'].map((name) => watch(path.join(PAGE_DIR, name), copyAgain));
  return async () => {
    for (const watcher of watchers) watcher.close();
    await Promise.all(contexts.map((context) => context.dispose()));
  };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const outDir = await buildPage();
  console.log(`Page built into ${outDir}`);
}
