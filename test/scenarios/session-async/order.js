'use strict';
// Calls of a composition with asynchronous ones among them, a synchronous
// one made while three are queued, and a composition used synchronously only.
const { session, libPath, emit, layer, run } = require('./common');

run(async () => {
  const context = session.open({ libPath });
  const c = context.composition('{}');
  const order = [];
  const track = (promise, name) => promise.then((value) => {
    order.push(name);
    return value;
  });
  const first = track(c.composeAsync([layer(0)]), 'compose 0');
  const second = track(c.composeAsync([layer(1)]), 'compose 1');
  const picture = track(c.pictureAsync(), 'picture');
  const syncStatus = c.compose([layer(2)]);
  const render = track(c.renderAsync([layer(3)]), 'render 3');
  const statuses = await Promise.all([first, second]);
  emit({ statuses, syncStatus, picture: await picture, render: (await render).toString('base64') });
  emit({ order });
  c.close();

  const plain = context.composition('{}');
  plain.compose([layer(9)]);
  plain.picture();
  plain.close();
  context.close();
});
