# The updater key is checked when the build is configured: a value of another form (the key line
# alone, the file's text itself, a secret-key file) would build a program whose updater is on and
# refuses every release, which nobody sees until the first update never arrives.
#
# The wanted form is the base64 of the whole minisign public-key file, as `base64 -w0` prints it:
# decoded, an "untrusted comment:" line and the key line, the base64 of 42 bytes ("Ed", the 8-byte
# key id, the 32-byte Ed25519 key). The program decodes it with libsodium's strict reader
# (src/update/minisign.cpp), so the same strictness applies here: standard alphabet, padding, no
# stray bits. The refusal never repeats the value, which may be a secret pasted by mistake.

# A public-key file is 113 bytes, 152 characters in base64; anything much longer is not one, and
# is refused before the character-by-character decoding below.
set(CORVANTEL_UPDATER_KEY_MAX_CHARS 1024)
set(CORVANTEL_UPDATER_KEY_WANTED
  "the base64 of the whole minisign public-key file, as `base64 -w0 corvantel-release.pub` prints it, or empty for a build without self-update")

# Decodes standard padded base64 into `out_var`, or sets it to "NOTFOUND" when `text` is not that.
# CMake strings hold no NUL, so a decoded byte 0 or one above 127 comes out as byte 1: what the
# checks below compare (the comment's prefix, the key line) is ASCII that byte 1 never matches.
function(corvantel_base64_decode text out_var)
  set(${out_var} NOTFOUND PARENT_SCOPE)
  string(LENGTH "${text}" length)
  math(EXPR partial "${length} % 4")
  if(length EQUAL 0 OR NOT partial EQUAL 0 OR NOT text MATCHES "^[A-Za-z0-9+/]+=?=?$")
    return()
  endif()
  set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
  string(ASCII 1 substitute)
  set(decoded "")
  set(bits 0)
  set(bit_count 0)
  math(EXPR last "${length} - 1")
  foreach(index RANGE 0 ${last})
    string(SUBSTRING "${text}" ${index} 1 character)
    if(character STREQUAL "=")
      break()
    endif()
    string(FIND "${alphabet}" "${character}" value)
    math(EXPR bits "((${bits} << 6) | ${value}) & 4095")
    math(EXPR bit_count "${bit_count} + 6")
    if(bit_count GREATER_EQUAL 8)
      math(EXPR bit_count "${bit_count} - 8")
      math(EXPR byte "(${bits} >> ${bit_count}) & 255")
      if(byte GREATER_EQUAL 1 AND byte LESS_EQUAL 127)
        string(ASCII ${byte} character)
        string(APPEND decoded "${character}")
      else()
        string(APPEND decoded "${substitute}")
      endif()
    endif()
  endforeach()
  # The bits left over past the last whole byte must be zero, as the strict reader wants.
  math(EXPR stray "${bits} & ((1 << ${bit_count}) - 1)")
  if(NOT stray EQUAL 0)
    return()
  endif()
  set(${out_var} "${decoded}" PARENT_SCOPE)
endfunction()

# The key line of a public-key file: 56 characters, the base64 of 42 bytes without padding, whose
# first two bytes "Ed" make the first 16 bits, so it starts "RW" and a third character of Q to T.
function(corvantel_is_public_key_line line out_var)
  string(LENGTH "${line}" length)
  if(length EQUAL 56 AND line MATCHES "^RW[QRST][A-Za-z0-9+/]+$")
    set(${out_var} TRUE PARENT_SCOPE)
  else()
    set(${out_var} FALSE PARENT_SCOPE)
  endif()
endfunction()

# Sets `reason_var` to why `value` is not the wanted form, or to "" when it is (or is empty, which
# turns the updater off).
function(corvantel_updater_key_problem value reason_var)
  set(${reason_var} "" PARENT_SCOPE)
  string(STRIP "${value}" value)
  if(value STREQUAL "")
    return()
  endif()
  string(LENGTH "${value}" length)
  if(length GREATER CORVANTEL_UPDATER_KEY_MAX_CHARS)
    set(${reason_var} "it is far longer than a public-key file" PARENT_SCOPE)
    return()
  endif()
  if(value MATCHES "\n")
    set(${reason_var} "it is not on one line" PARENT_SCOPE)
    return()
  endif()
  corvantel_is_public_key_line("${value}" is_key_line)
  if(is_key_line)
    set(${reason_var} "it is the key line alone" PARENT_SCOPE)
    return()
  endif()
  corvantel_base64_decode("${value}" file)
  if(file STREQUAL "NOTFOUND")
    set(${reason_var} "it is not base64" PARENT_SCOPE)
    return()
  endif()
  # One "untrusted comment:" line, then the key line, then at most the file's last line end.
  string(ASCII 13 cr)
  if(NOT file MATCHES "^untrusted comment:([^\n]*)\n([^\n]*)\n?$")
    set(${reason_var} "it does not decode to a minisign key file" PARENT_SCOPE)
    return()
  endif()
  set(comment "${CMAKE_MATCH_1}")
  set(line "${CMAKE_MATCH_2}")
  string(REGEX REPLACE "${cr}$" "" line "${line}")
  corvantel_is_public_key_line("${line}" is_key_line)
  if(is_key_line)
    return()
  endif()
  if(comment MATCHES "secret key")
    set(${reason_var} "it is a secret-key file, which must never reach the build" PARENT_SCOPE)
  else()
    set(${reason_var} "its key line is not a minisign public key" PARENT_SCOPE)
  endif()
endfunction()

function(corvantel_check_updater_key value)
  corvantel_updater_key_problem("${value}" reason)
  if(reason)
    message(FATAL_ERROR
      "CORVANTEL_UPDATER_PUBKEY is not a minisign public key (${reason}). It must be ${CORVANTEL_UPDATER_KEY_WANTED}.")
  endif()
endfunction()
