# The libraries of the web build, as the targets the desktop build finds
# through pkg-config, so every folder's CMakeLists.txt stays as it is. They
# come from TRILLORA_WEB_LIBS (platform/web/libs.sh builds them there).
set(TRILLORA_WEB_LIBS "${CMAKE_BINARY_DIR}/libs/prefix" CACHE PATH "The emscripten-built libraries")
set(libs ${TRILLORA_WEB_LIBS}/lib)
set(inc ${TRILLORA_WEB_LIBS}/include)
if(NOT EXISTS ${libs}/libSDL2.a)
  message(FATAL_ERROR "No web libraries in ${TRILLORA_WEB_LIBS}: run platform/web/libs.sh first")
endif()

# Every object of the app shares memory with the workers (pthreads).
add_compile_options(-pthread -msimd128 -msse2)
add_link_options(-pthread)

add_library(PkgConfig::SDL2 INTERFACE IMPORTED GLOBAL)
target_include_directories(PkgConfig::SDL2 INTERFACE ${inc}/SDL2 ${inc}/freetype2)
target_link_libraries(PkgConfig::SDL2 INTERFACE
  ${libs}/libSDL2_ttf.a ${libs}/libSDL2_image.a ${libs}/libharfbuzz.a ${libs}/libfreetype.a ${libs}/libSDL2.a)

add_library(PkgConfig::SNDFILE INTERFACE IMPORTED GLOBAL)
target_include_directories(PkgConfig::SNDFILE INTERFACE ${inc})
target_link_libraries(PkgConfig::SNDFILE INTERFACE ${libs}/libsndfile.a)

# nlohmann/json is headers only: libs.sh links Debian's beside the others
# (the system's include folder itself would bring glibc's headers in).
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
target_include_directories(nlohmann_json::nlohmann_json INTERFACE ${inc}/json)

# MD5 from libmd; random bytes from the browser (getentropy).
add_library(trillora_crypto INTERFACE)
target_include_directories(trillora_crypto INTERFACE ${inc})
target_link_libraries(trillora_crypto INTERFACE ${libs}/libmd.a)

find_package(Threads REQUIRED)
