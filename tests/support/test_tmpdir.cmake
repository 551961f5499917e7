# The suite's temporary folder (every test's TMPDIR), as a CTest fixture. LINK
# is a link in the build tree to a new folder made with mktemp in the
# system's temporary folder, outside the build tree (a program run from
# inside the build tree would take itself for the build's own):
#   cmake -DLINK=... -DMODE=fresh -P test_tmpdir.cmake   before the first test:
#       the last run's folder removed, a new empty one linked
#   cmake -DLINK=... -DMODE=check -P test_tmpdir.cmake   after the last test:
#       fails naming whatever the tests left there (kept for a look until the
#       next run); an empty folder is removed
if(MODE STREQUAL "fresh")
  if(IS_SYMLINK "${LINK}")
    file(READ_SYMLINK "${LINK}" old)
    execute_process(COMMAND id -u OUTPUT_VARIABLE me OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND stat -c %u "${old}" OUTPUT_VARIABLE owner
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    # Only a folder of ours: the system may have cleaned the old one away and
    # another user made one of that name since.
    if(IS_DIRECTORY "${old}" AND NOT IS_SYMLINK "${old}" AND owner STREQUAL me)
      # A leftover a test made read-only must not stop the next run.
      execute_process(COMMAND chmod -R u+rwX "${old}")
      file(REMOVE_RECURSE "${old}")
    endif()
    file(REMOVE "${LINK}")
  elseif(EXISTS "${LINK}")
    file(REMOVE_RECURSE "${LINK}")
  endif()
  execute_process(COMMAND mktemp -d -t kalvero-tests-XXXXXX
                  OUTPUT_VARIABLE dir OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  # Some tests run a program as another user (nobody), in a folder of theirs
  # below this one.
  file(CHMOD "${dir}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
       GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  file(CREATE_LINK "${dir}" "${LINK}" SYMBOLIC)
elseif(MODE STREQUAL "check")
  if(NOT IS_DIRECTORY "${LINK}")
    message(FATAL_ERROR "${LINK} is no folder: TestFiles.FreshTemporaryFolder did not run")
  endif()
  file(READ_SYMLINK "${LINK}" dir)
  file(GLOB left LIST_DIRECTORIES true RELATIVE "${dir}" "${dir}/*" "${dir}/.*")
  list(REMOVE_ITEM left . ..)
  list(LENGTH left count)
  if(count GREATER 0)
    list(SORT left)
    list(JOIN left "\n  " names)
    message(FATAL_ERROR "the tests left ${count} files and folders in their temporary folder "
                        "${dir} (each test must remove what it makes, also when it fails):\n  ${names}")
  endif()
  file(REMOVE_RECURSE "${dir}")
  file(REMOVE "${LINK}")
  message(STATUS "no file left in the tests' temporary folder")
else()
  message(FATAL_ERROR "MODE must be fresh or check, not '${MODE}'")
endif()
