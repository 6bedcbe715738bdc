// The page's core (build-web/src/web/tavrin-core.js, WebCore.h) under Node,
// against the Linux tavrin-cli's files. Run by scripts/steps/web-node-checks.sh:
//   node web-core-check.js CORE_JS DEMO_FOLDER LINUX_RUNS
// DEMO_FOLDER holds the demo's frames and splash.ini; LINUX_RUNS the Linux
// tavrin-cli's runs of that check: demo/demo (the conversion), report
// (report.html) and extract/frames, each made from its folder with relative
// names, as the module here works in /demo.
// The module's own file system gets the demo's files, converts them, and must
// give splash.ani, splash.log, the report and the extracted files byte for
// byte as Linux; a folder without its frames must not be ready and must say
// why. Prints one line per check; exits 1 on a failure.
'use strict';
const fs = require('fs');
const path = require('path');
const [coreJs, demoFolder, linuxRuns] = process.argv.slice(2);
const linuxFolder = path.join(linuxRuns, 'demo', 'demo');

let failed = false;
function check(label, ok, detail) {
  console.log(`${label}: ${ok ? 'PASS' : 'FAIL'}${detail ? ' (' + detail + ')' : ''}`);
  if (!ok) failed = true;
}
const same = (bytes, file) => Buffer.compare(Buffer.from(bytes), fs.readFileSync(file)) === 0;

require(coreJs)({wasmBinary: fs.readFileSync(coreJs.replace(/\.js$/, '.wasm'))}).then((core) => {
  core.FS.mkdir('/demo');
  for (const name of fs.readdirSync(demoFolder)) {
    core.FS.writeFile('/demo/' + name, fs.readFileSync(path.join(demoFolder, name)));
  }
  core.FS.chdir('/demo');
  core.setLanguage('');
  const run = new core.Conversion('splash.ini', '');
  check('start-up', run.ready(), `${run.frameCount()} frames`);
  let calls = 0;
  const outcome = run.convert((done, count, logLine) => {
    calls += done === calls + 1 && count === run.frameCount() && logLine.startsWith('Frame:') ? 1 : 0;
    return true;
  });
  check('convert', outcome === 'done' && calls === run.frameCount(), `${outcome}, ${calls} progress calls in order`);
  check('completion box', run.boxText().includes('Created.'), JSON.stringify(run.boxText()));
  run.delete();
  for (const name of ['splash.ani', 'splash.log']) {
    check(name, same(core.FS.readFile(name), path.join(linuxFolder, name)), 'as the Linux tavrin-cli wrote it');
  }

  // Cancelled after 5 frames: the previous files stay, nothing is left beside them.
  const before = core.FS.readdir('.').sort().join(' ');
  const again = new core.Conversion('splash.ini', '');
  const cancelled = again.convert((done) => done < 5);
  again.delete();
  check('cancel', cancelled === 'cancelled' && core.FS.readdir('.').sort().join(' ') === before &&
        same(core.FS.readFile('splash.ani'), path.join(linuxFolder, 'splash.ani')), `${cancelled}; splash.ani and the folder as before`);

  const report = core.report('splash.ani');
  check('report', report.ok && same(new TextEncoder().encode(report.text), path.join(linuxRuns, 'report', 'report.html')),
        'as tavrin-cli report wrote it');
  const extracted = core.extract('splash.ani', 'frames', 1);
  const linuxExtract = path.join(linuxRuns, 'extract', 'frames');
  const names = fs.readdirSync(linuxExtract);
  const extractedNames = extracted.ok ? core.FS.readdir('frames').filter((n) => n !== '.' && n !== '..') : [];
  check('extract', extracted.ok && extractedNames.length === names.length &&
        names.every((n) => same(core.FS.readFile('frames/' + n), path.join(linuxExtract, n))),
        `${extracted.text} PNG files and preview.webp, as tavrin-cli extract wrote them`);
  const summary = core.inspect('splash.ani');
  check('inspect', summary.ok && summary.text.length > 0, summary.text);
  const table = core.schedule('splash.ani', 1);
  check('schedule', table.ok && table.starts.length === names.length - 1 && table.starts[0] === 0 &&
        table.endTick === table.starts[table.starts.length - 1] + 1, `${table.starts.length} frames, end at tick ${table.endTick}`);

  // Settings naming frames that are not there: the problem box, in Japanese too.
  core.FS.mkdir('/empty');
  core.FS.writeFile('/empty/splash.ini', fs.readFileSync(path.join(demoFolder, 'splash.ini')));
  const missing = new core.Conversion('/empty/splash.ini', '');
  check('problem box', !missing.ready() && missing.boxText().length > 0, JSON.stringify(missing.boxText()));
  missing.delete();
  core.setLanguage('ja');
  const japanese = new core.Conversion('/empty/splash.ini', '');
  check('problem box in Japanese', !japanese.ready() && /[\u3040-\u30ff]/.test(japanese.boxText()), JSON.stringify(japanese.boxText()));
  japanese.delete();
  process.exit(failed ? 1 : 0);
});
