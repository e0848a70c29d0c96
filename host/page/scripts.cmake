# The page's scripts in load order. Each defines the global functions that the
# host and the other panes call by name.
set(ZDL_PAGE_SCRIPTS
  boot.js
)
