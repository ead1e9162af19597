'use strict';
// Creates a raw push and a recorder instance and calls flowing() once both
// have delivered events.
function create(kq, flowing) {
  const counts = [0, 0];
  let told = false;
  const seen = (i) => () => {
    counts[i]++;
    if (!told && counts[0] >= 50 && counts[1] >= 50) {
      told = true;
      flowing();
    }
  };
  return { h: kq.mediaRawInit('c', seen(0)), r: kq.mediaRecoderInit('c', seen(1)) };
}

module.exports = { create };
