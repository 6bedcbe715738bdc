// Runs before tavrin-cli.js's WebAssembly starts (emscripten's --pre-js): the
// Node program reads the environment of its process as the Linux one does
// (LANGUAGE, LANG and the rest; emscripten's defaults only where the process
// has none), and its module from the file beside it, so that Node's built-in
// fetch, which takes no file name, is never tried on it.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  if (typeof ENV === 'undefined') return;
  ['USER', 'LOGNAME', 'PATH', 'PWD', 'HOME', 'LANG', '_'].forEach(function (name) {
    ENV[name] = undefined;
  });
  Object.assign(ENV, process.env);
});
Module['wasmBinary'] = require('fs').readFileSync(require('path').join(__dirname, 'tavrin-cli.wasm'));
