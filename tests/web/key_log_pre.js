// The key log writes its lines to the file named by its argument: here the standard output, which
// the page turns into console messages, one a line.
Module['arguments'] = ['/dev/stdout'];
