// Keeps a library whose folder has no source yet buildable.
