// The UTF-8 size of a string as the shell receives it: one to three bytes a UTF-16 unit, four for a
// surrogate pair, and three (the most any conversion makes of it) for a lone surrogate. The shell puts
// this one counter into both halves of the script bridge and runs it itself, so that all three agree.
(function (s) {
  var i = s.search(/[^\x00-\x7f]/);
  if (i < 0) return s.length;
  var n = s.length;
  for (; i < s.length; i += 1) {
    var c = s.charCodeAt(i);
    if (c < 0x80) continue;
    if (c < 0x800) n += 1;
    else if ((c & 0xfc00) === 0xd800 && (s.charCodeAt(i + 1) & 0xfc00) === 0xdc00) {
      n += 2;
      i += 1;
    } else n += 2;
  }
  return n;
})
