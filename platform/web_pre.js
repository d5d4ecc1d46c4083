// Runs first in the program's script: the program's path is "/" and that script's file name, the
// name its caption comes from.
if (typeof document !== 'undefined' && document.currentScript && document.currentScript.src) {
  Module['thisProgram'] =
      '/' + decodeURIComponent(new URL(document.currentScript.src).pathname.split('/').pop());
}
