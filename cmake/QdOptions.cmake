# Compiler settings shared by every target of the project.
add_compile_options(-Wall -Wextra)
if(QD_WERROR)
  add_compile_options(-Werror)
endif()
# Structured exceptions are thrown out of signal handlers, so any instruction may throw.
add_compile_options(-fnon-call-exceptions -fasynchronous-unwind-tables)
# Modules must really unload at FreeLibrary: no STB_GNU_UNIQUE symbols.
add_compile_options(-fno-gnu-unique)
if(QD_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
