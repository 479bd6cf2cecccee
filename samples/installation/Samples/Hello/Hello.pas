program Hello;

begin
  WriteLn('Hello from QXOrvel');
end.
