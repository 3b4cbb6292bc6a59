// Keeps the status page and the device page current without reloading them: every
// two seconds it asks the monitor for the JSON the page was made from and builds
// the same markup the monitor does. Text goes in through textContent only, so
// nothing a device sends can become markup or script.
'use strict';

(function () {
  const PeriodMs = 2000;
  const Dash = '\u2013';
  const body = document.body;
  const page = body.dataset.page;
  const source = body.dataset.source;
  if (!source || (page !== 'fleet' && page !== 'device'))
    return;

  // As the monitor shows a text: control characters, line and paragraph
  // separators, bidirectional formatting characters and the byte-order mark as
  // visible escapes, a lone surrogate as U+FFFD.
  const Hidden = /[\u0000-\u001f\u007f-\u009f\u2028\u2029\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069\ufeff]|[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/g;
  function visible(text) {
    return String(text).replace(Hidden, function (c) {
      const code = c.charCodeAt(0);
      if (code >= 0xd800 && code <= 0xdfff)
        return '\ufffd';
      if (c === '\r') return '\\r';
      if (c === '\n') return '\\n';
      if (c === '\t') return '\\t';
      const hex = code.toString(16).toUpperCase();
      return code < 0x80 ? '\\x' + hex.padStart(2, '0') : '\\u' + hex.padStart(4, '0');
    });
  }

  // "2007-05-09T10:11:12+02:00" as "2007-05-09 10:11:12", the monitor's local time.
  function time(iso) {
    return typeof iso === 'string' && iso.length >= 19 ? iso.slice(0, 19).replace('T', ' ') : Dash;
  }

  function el(tag, cls, text) {
    const node = document.createElement(tag);
    if (cls)
      node.className = cls;
    if (text !== undefined)
      node.textContent = text;
    return node;
  }
  function bdi(text) { return el('bdi', '', visible(text)); }
  function cell(cls, label, child) {
    const td = el('td', cls);
    td.dataset.label = label;
    if (typeof child === 'string')
      td.textContent = child;
    else if (child)
      td.appendChild(child);
    return td;
  }
  function number(value) { return typeof value === 'number' ? String(Math.round(value)) : Dash; }
  function two(n) { return String(n).padStart(2, '0'); }
  function deviceHref(mac) { return '/device/' + encodeURIComponent(mac); }

  function portMark(state, title) {
    const mark = el('span', 'port ' + state);
    if (title)
      mark.title = title;
    return mark;
  }

  function deviceRow(d) {
    const state = d.state === 'up' ? 'up' : 'failed';
    const tr = el('tr', 'device ' + state);
    tr.id = 'device-' + visible(d.mac);
    const stateValue = el('span');
    stateValue.append(el('span', 'dot'), state);
    const link = el('a');
    link.href = deviceHref(d.mac);
    link.appendChild(bdi(d.label));
    const strip = el('span', 'strip');
    (d.ports || []).forEach(function (p, i) { strip.appendChild(portMark(p, 'Port ' + two(i + 1) + ': ' + p)); });
    tr.append(cell('state', 'State', stateValue), cell('label', 'Device', link), cell('mac', 'MAC', bdi(d.mac)), cell('ip', 'IP', bdi(d.ip)),
              cell('model', 'Model', bdi(d.model)), cell('firmware', 'Firmware', bdi(d.firmware)),
              cell('since', 'Since', time(d.since)), cell('ports', 'Ports', strip));
    return tr;
  }

  function headingRow(cls, name) {
    const th = el('th');
    th.colSpan = 8;
    th.appendChild(bdi(name));
    const tr = el('tr', cls);
    tr.appendChild(th);
    return tr;
  }

  function renderFleet(data) {
    const s = data.summary;
    const summary = document.getElementById('summary');
    summary.replaceChildren(el('span', 'count known', s.devices + ' known'), ' ',
                            el('span', 'count up', s.up + ' up'), ' ',
                            el('span', 'count failed', s.failed + ' failed'));
    const fleet = document.getElementById('fleet');
    if (!data.groups.length) {
      fleet.replaceChildren(el('p', 'empty', 'No devices.'));
    } else {
      const table = el('table', 'devices');
      const head = el('tr');
      ['State', 'Device', 'MAC', 'IP', 'Model', 'Firmware', 'Since', 'Ports'].forEach(function (h) { head.appendChild(el('th', '', h)); });
      const thead = el('thead');
      thead.appendChild(head);
      table.appendChild(thead);
      data.groups.forEach(function (g) {
        const group = el('tbody', 'group');
        group.appendChild(headingRow('group-row', g.name));
        table.appendChild(group);
        g.subgroups.forEach(function (sg) {
          const sub = el('tbody', 'subgroup');
          sub.appendChild(headingRow('subgroup-row', sg.name));
          if (!sg.devices.length) {
            const td = el('td', '', 'No devices.');
            td.colSpan = 8;
            const tr = el('tr', 'empty-row');
            tr.appendChild(td);
            sub.appendChild(tr);
          }
          sg.devices.forEach(function (d) { sub.appendChild(deviceRow(d)); });
          table.appendChild(sub);
        });
      });
      fleet.replaceChildren(table);
    }
    const events = document.getElementById('events');
    const list = el('ol', 'events');
    for (let i = data.events.length - 1; i >= 0; --i) {
      const li = el('li');
      li.appendChild(bdi(data.events[i]));
      list.appendChild(li);
    }
    events.replaceChildren(el('h2', '', "Today's events"), data.events.length ? list : el('p', 'empty', 'No events today.'));
    return data.monitor.now;
  }

  const Counters = [['tx', 'Tx Bytes', 'transmit_bytes'], ['rx', 'Rx Bytes', 'receive_bytes'],
                    ['parity', 'Parity', 'parity_errors'], ['framing', 'Framing Error', 'framing_errors'],
                    ['overrun', 'Overrun Error', 'overrun_errors'], ['resets', 'Reset Count', 'reset_count'],
                    ['tx-rate', 'Tx B/s', 'transmit_bytes_per_second'], ['rx-rate', 'Rx B/s', 'receive_bytes_per_second']];

  function renderDevice(d) {
    const state = d.state === 'up' ? 'up' : 'failed';
    document.getElementById('title').replaceChildren(bdi(d.label));
    const stateLine = document.getElementById('state');
    stateLine.className = 'device-state ' + state;
    stateLine.replaceChildren(el('span', 'dot'), el('span', 'text', state + ' since ' + time(d.since)));
    const facts = document.getElementById('facts');
    const items = [];
    [['MAC', 'mac', d.mac], ['IP', 'ip', d.ip], ['Name', 'name', d.name], ['Group', 'group', d.group],
     ['Sub group', 'subgroup', d.subgroup], ['Model', 'model', d.model], ['Firmware', 'firmware', d.firmware]]
      .forEach(function (f) {
        const dd = el('dd', f[1]);
        dd.appendChild(bdi(f[2]));
        items.push(el('dt', '', f[0]), dd);
      });
    items.push(el('dt', '', 'Last heard'), el('dd', 'last-heard', time(d.last_heard)));
    facts.replaceChildren(...items);

    const section = document.getElementById('port-section');
    // The plots of the ports' last day come with the page (drawn by the monitor):
    // kept as they are, and renewed from the page itself once a minute.
    const plots = {};
    section.querySelectorAll('tr.port-row').forEach(function (tr) {
      const plot = tr.querySelector('td.history');
      if (plot)
        plots[tr.id] = plot;
    });
    const historyNote = document.getElementById('history-note');
    if (!d.ports.length) {
      section.replaceChildren(el('p', 'empty', 'The device reports no ports.'));
    } else {
      const table = el('table', 'port-table');
      table.id = 'ports';
      const head = el('tr');
      ['Port', 'State', 'Protocol', 'Tx Bytes', 'Rx Bytes', 'Parity', 'Framing Error', 'Overrun Error', 'Reset Count',
       'Tx B/s', 'Rx B/s', 'Last day'].forEach(function (h) { head.appendChild(el('th', '', h)); });
      const thead = el('thead');
      thead.appendChild(head);
      const tbody = el('tbody');
      d.ports.forEach(function (p) {
        const nn = two(p.port);
        const tr = el('tr', 'port-row ' + p.state);
        tr.id = 'port-' + nn;
        const stateValue = el('span');
        stateValue.append(portMark(p.state), p.state);
        tr.append(cell('number', 'Port', nn), cell('state', 'State', stateValue), cell('protocol', 'Protocol', p.protocol ? bdi(p.protocol) : Dash));
        Counters.forEach(function (c) { tr.appendChild(cell(c[0], c[1], number(p[c[2]]))); });
        tr.appendChild(plots[tr.id] || cell('history', 'Last day', Dash));
        tbody.appendChild(tr);
      });
      table.append(thead, tbody);
      section.replaceChildren(table, el('p', 'note', 'Rates over the last ' + d.rate_window_seconds + ' s of reports.'));
      if (historyNote)
        section.appendChild(historyNote);
    }
    return d.now;
  }

  // The device page's plots change once a minute at most: they are taken from a fresh
  // copy of the page, parsed as an inert document (nothing in it runs).
  const PlotPeriodMs = 60000;
  let plotsTakenAt = Date.now();
  async function refreshPlots() {
    if (page !== 'device' || Date.now() - plotsTakenAt < PlotPeriodMs)
      return;
    plotsTakenAt = Date.now();
    const response = await fetch(location.pathname, { cache: 'no-store', headers: { Accept: 'text/html' } });
    if (!response.ok)
      return;
    const fresh = new DOMParser().parseFromString(await response.text(), 'text/html');
    fresh.querySelectorAll('#ports tr.port-row').forEach(function (tr) {
      const plot = tr.querySelector('td.history');
      const here = document.getElementById(tr.id);
      const old = here && here.querySelector('td.history');
      if (plot && old)
        old.replaceWith(document.importNode(plot, true));
    });
    const note = fresh.getElementById('history-note');
    const oldNote = document.getElementById('history-note');
    if (note && oldNote)
      oldNote.replaceWith(document.importNode(note, true));
    else if (note && document.getElementById('ports'))
      document.getElementById('port-section').appendChild(document.importNode(note, true));
    body.dataset.plotsRefreshed = String(Number(body.dataset.plotsRefreshed || 0) + 1);
  }

  const live = document.getElementById('live');
  let lastGood = null;
  let refreshed = 0;

  async function refresh() {
    try {
      const response = await fetch(source, { cache: 'no-store', headers: { Accept: 'application/json' } });
      if (!response.ok)
        throw new Error(response.status === 404 ? 'The monitor no longer knows this device' : 'HTTP ' + response.status);
      const data = await response.json();
      lastGood = page === 'fleet' ? renderFleet(data) : renderDevice(data);
      try {
        await refreshPlots();
      } catch (e) {
        // The plots are tried again in a minute; the data above is current.
      }
      live.className = 'live ok';
      live.textContent = 'Live, as of ' + time(lastGood);
      body.dataset.refreshed = String(++refreshed);
    } catch (e) {
      live.className = 'live lost';
      live.textContent = (e instanceof TypeError ? 'No connection to the monitor' : e.message) +
        (lastGood ? '; as of ' + time(lastGood) : '') + '; retrying';
    }
  }

  // One request at a time; none while the page is not shown (a phone in a pocket).
  async function loop() {
    if (!document.hidden)
      await refresh();
    setTimeout(loop, PeriodMs);
  }
  loop();
}());
