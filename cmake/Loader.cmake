# toolbox/loader.kal: what kalorix runs at start to load the toolbox.
get_property(lines GLOBAL PROPERTY TREVAK_LOADER_LINES)
list(JOIN lines "\n" TREVAK_LOADER_LINKS)
configure_file(${PROJECT_SOURCE_DIR}/cmake/loader.kal.in ${TREVAK_TOOLBOX_DIR}/loader.kal @ONLY)
