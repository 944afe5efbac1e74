// The one file of the libraries that own the precompiled headers: the headers
// are compiled with this file's options, and other targets reuse them.
