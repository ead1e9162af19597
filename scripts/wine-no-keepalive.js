'use strict';
// Preloaded (node.exe -r) into npm under Wine. Wine's Winsock refuses the
// TCP keep-alive settings that libuv gives a socket, and the connect then
// fails ("connect UNKNOWN"); npm's agent asks for keep-alive on every socket.
// Keep-alive only saves reconnecting, so here it is left out.
const net = require('node:net');

net.Socket.prototype.setKeepAlive = function setKeepAlive() {
  return this;
};
