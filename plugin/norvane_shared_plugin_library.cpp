// The loadable plug-in is the whole of its static library; this file only gives it a source.
