// The page build: the launcher's version in the label, from the setting or from the project.
import assert from 'node:assert/strict';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { describe, it } from 'node:test';
import { buildSettings, copyStaticFiles } from '../tools/build.mjs';

async function labelBuiltWith(env) {
  const outDir = await mkdtemp(path.join(os.tmpdir(), 'velmor-page-'));
  try {
    await copyStaticFiles(outDir, buildSettings(env));
    const markup = await readFile(path.join(outDir, 'index.html'), 'utf8');
    return markup.match(/<span id="versionText">([^<]*)<\/span>/)[1];
  } finally {
    await rm(outDir, { recursive: true });
  }
}

describe('the version label', () => {
  it('names the version the build is given', async () => {
    assert.equal(await labelBuiltWith({ VELMOR_VERSION: '2.0.7' }), 'Launcher v2.0.7');
  });

  it("names the project's version by default", async () => {
    const cmakeLists = await readFile(new URL('../../CMakeLists.txt', import.meta.url), 'utf8');
    const projectVersion = cmakeLists.match(/^project\(velmor_launcher VERSION ([0-9.]+) /m)[1];
    assert.equal(await labelBuiltWith({}), `Launcher v${projectVersion}`);
  });
});
