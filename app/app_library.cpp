// The loadable application library is the whole of the static library `app`; this file only
// gives it a source.
