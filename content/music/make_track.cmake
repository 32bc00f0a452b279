# One track into the build's content: copied from the music cache when it was made before,
# otherwise made by dollhouse-music and kept there, under a temporary name first so that an
# interrupted build leaves no half track behind.
#   cmake -DMUSIC=<dollhouse-music> -DSERIAL=<n> -DSOURCE=<tune> -DTRACK=<out> -DKEPT=<cached> -P make_track.cmake
get_filename_component(track_dir ${TRACK} DIRECTORY)
get_filename_component(kept_dir ${KEPT} DIRECTORY)
file(MAKE_DIRECTORY ${track_dir} ${kept_dir})
string(RANDOM LENGTH 10 tag)  # two build folders may make the same track at once
if(NOT EXISTS ${KEPT})
  execute_process(COMMAND ${MUSIC} --serial ${SERIAL} ${SOURCE} ${KEPT}.${tag}.part
                  COMMAND_ERROR_IS_FATAL ANY)
  file(RENAME ${KEPT}.${tag}.part ${KEPT})
endif()
file(COPY_FILE ${KEPT} ${TRACK}.${tag}.part)
file(RENAME ${TRACK}.${tag}.part ${TRACK})
