# cmake -D ROOT=<folder> -D NAMES=<a;b;...> -P FreshFolders.cmake
# Empties ROOT and makes one empty folder per name in it: each short libFuzzer run starts from
# its seeds alone, so ctest runs the same way every time.
file(REMOVE_RECURSE "${ROOT}")
foreach(name IN LISTS NAMES)
  file(MAKE_DIRECTORY "${ROOT}/${name}")
endforeach()
