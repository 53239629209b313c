# Settings of one CPack generator, read by CPack as it makes each package.
# The .deb installs into /usr from the root of the system; the archives unpack into a folder of
# their own with the prefix's layout (bin/, include/, lib/, share/) inside.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(CPACK_PACKAGING_INSTALL_PREFIX "")
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()
