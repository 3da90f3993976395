#pragma once
// The two Ethernet reads of the connect sequence that bypass the transport's queues: the
// synchronising and echo-off reads on the command socket, and the answer to the event-handle
// query on the unsolicited-output socket. Before the controller has been identified, anything
// on the network may send a datagram to these sockets; only the controller's own address is
// listened to, so a stray or forged datagram can neither pass for the controller's prompt nor
// name its event handle.

#include <cstdint>

class EthTransport;

// Direct read from the command socket: bytes read; -201 nothing from the controller within
// timeoutMs; -200 socket error or a datagram longer than size; -14 the stream was closed. On a
// TCP record this is EthRead (the stream is connected to the controller); on UDP, datagrams from
// other addresses are dropped and the wait goes on for what is left of timeoutMs. Bytes taken
// are written to the communication log.
int ConnectDirectRead(EthTransport& eth, void* buffer, std::uint16_t size, std::uint16_t timeoutMs);

// Sends bytes to the controller's transact port (EthTransact) and waits up to timeoutMs for one
// answer from the controller's address on the same socket: the answer's length (also in
// *replyLength); -201 no answer in time; -200 send failure or an empty, failed or over-long
// answer.
int ConnectTransact(EthTransport& eth, const void* bytes, std::uint16_t count, void* reply,
                    std::uint16_t replySize, std::uint16_t* replyLength, std::uint16_t timeoutMs);
